"""The simulator's command line, state folder, control socket and terminals."""

import os
import select

import pytest
from conftest import own_address, simulator, wait_until

QUICK = ("--controllers", 1, "--warm-up", 1)


def assert_one_line_error(result, text):
    assert result.returncode != 0
    assert result.stderr.startswith("error:") and result.stderr.count("\n") == 1
    assert text in result.stderr


@pytest.mark.parametrize("options", [["--bogus"], ["--controllers", 3], ["--frame", "half"],
                                     ["--speed", 0], ["--speed", "nan"],
                                     ["--card", "/no/such/folder"]])
def test_a_bad_option_is_refused_before_anything_is_made(tmp_path, options):
    assert_one_line_error(simulator("run", "--state", tmp_path / "state", *options), options[0])
    assert not (tmp_path / "state").exists()


@pytest.mark.parametrize("options", [["--address", "10.20.0.1"], ["--tap", "no-such-tap"]])
def test_a_network_that_cannot_be_used_is_refused(tmp_path, options):
    assert_one_line_error(simulator("run", "--state", tmp_path / "state", *options), options[0])


def test_an_unusable_state_folder_is_refused_and_left_alone(tmp_path):
    (tmp_path / "file").touch()
    assert_one_line_error(simulator("run", "--state", tmp_path / "file"), "file")

    image = tmp_path / "state/top/nvram.bin"
    image.parent.mkdir(parents=True)
    image.write_bytes(b"short")
    result = simulator("run", "--state", tmp_path / "state", "--address", own_address())
    assert_one_line_error(result, "nvram.bin")
    assert image.read_bytes() == b"short"


def test_a_running_rack_holds_its_folder_and_takes_commands(start_rack):
    rack = start_rack(*QUICK)
    assert_one_line_error(simulator("run", "--state", rack.state), "in use")
    for words in (["bogus"], ["power", "off"], ["power", "off", "bottom"], ["skip", "-1"]):
        assert_one_line_error(simulator("ctl", "--state", rack.state, *words), "")
    assert "skip SECONDS" in rack.ctl("help")

    rack.ctl("power", "off", "top")
    assert "power: off" in rack.ctl("status")
    terminal = os.open(rack.state / "top/console", os.O_RDWR | os.O_NOCTTY)
    rack.ctl("power", "on", "top")
    rack.ctl("skip", 1)
    assert rack.console().count("starting the kernel") == 2
    seen = bytearray()

    def banner_arrived():
        if select.select([terminal], [], [], 0)[0]:
            seen.extend(os.read(terminal, 4096))
        return b"ZOR-FC APPLICATION CODE" in seen

    wait_until(banner_arrived)
    os.close(terminal)

    rack.ctl("quit")
    assert rack.process.wait(timeout=60) == 0
    assert_one_line_error(simulator("ctl", "--state", rack.state, "status"), "no rack")

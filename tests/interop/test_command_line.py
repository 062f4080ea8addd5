"""The simulator's command line, state folder, control socket and terminals."""

import os
import select
import socket
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import own_address, read_until, simulator, wait_until

DOCS = Path(__file__).parents[2] / "docs"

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


def test_the_card_log_shows_a_take_to_the_scripts_of_the_docs(start_rack, tmp_path):
    """Reads the log with the awk and Python examples of docs/simulator.md."""
    examples = (DOCS / "simulator.md").read_text().split("### The card log")[1]
    awk = examples.split("```sh\n")[1].split("```")[0]
    python = examples.split("```python\n")[1].split("```")[0]
    rack = start_rack("--controllers", 1, "--card-log", tmp_path / "cards.log")
    with socket.create_connection((rack.address, 4000), timeout=60) as client:
        client.sendall(b".SV5,9\r")
        read_until(client, b".UV005,009\r")

    def crosspoints():
        return subprocess.run(awk, shell=True, cwd=tmp_path, capture_output=True, text=True,
                              check=True).stdout.splitlines()

    # Written while the rack runs: output 5 from input 9, as the link numbers them.
    sent = wait_until(lambda: [line for line in crosspoints() if line.endswith(" top 4<8")], 10)
    assert len(sent) == 1
    rack.ctl("quit")
    assert rack.process.wait(timeout=60) == 0

    text = (tmp_path / "cards.log").read_text()
    assert text.endswith("\n") and sent[0] in crosspoints()
    assert all(len(line.split()) >= 8 for line in text.splitlines())
    answers = [line for line in text.splitlines() if " from-card top 0 0x60 65 " in line]
    assert answers and all(line.split()[7] in ("status", "registers") for line in answers)
    unanswered = subprocess.run([sys.executable, "-c", python, "cards.log"], cwd=tmp_path,
                                capture_output=True, text=True, check=True).stdout
    assert unanswered == "[('top', 69), ('top', 70)]\n"

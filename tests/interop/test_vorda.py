"""A Vorda host on the pseudo-terminal of V1, as docs/vorda.md describes it."""

from conftest import read_until, wait_until


def test_a_host_takes_through_the_pseudo_terminal(start_rack):
    rack = start_rack("--slave", "--controllers", 1)
    with open(rack.state / "top/V1", "r+b", buffering=0) as line:
        for request, answer in [("fa 06 00 06", "fa 04 00 04"),
                                ("fb 31 00 00 05 03 00 39", "fb 34 00 00 00 00 00 34")]:
            line.write(bytes.fromhex(request))
            assert read_until(line, bytes.fromhex(answer)) == bytes.fromhex(answer)
    wait_until(lambda: rack.ctl("trace", 6) == "input 4")

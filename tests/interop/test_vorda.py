"""A host and a panel on the pseudo-terminal of V1, as docs/vorda.md and docs/panels.md have them."""

import re
import socket
import subprocess
import sys
from pathlib import Path

from conftest import read_until, wait_until

DOCS = Path(__file__).parents[2] / "docs"


def test_a_host_takes_through_the_pseudo_terminal(start_rack):
    rack = start_rack("--slave", "--controllers", 1)
    with open(rack.state / "top/V1", "r+b", buffering=0) as line:
        for request, answer in [("fa 06 00 06", "fa 04 00 04"),
                                ("fb 31 00 00 05 03 00 39", "fb 34 00 00 00 00 00 34")]:
            line.write(bytes.fromhex(request))
            assert read_until(line, bytes.fromhex(answer)) == bytes.fromhex(answer)
    wait_until(lambda: rack.ctl("trace", 6) == "input 4")


def test_the_example_panel_comes_online_and_takes(start_rack, tmp_path):
    rack = start_rack("--controllers", 1)
    system, desk, *_ = re.findall(r"```zeld\n(.*?)```", (DOCS / "panels.md").read_text(), re.DOTALL)
    (tmp_path / "system00.zeld").write_text(system)
    (tmp_path / "desk.zeld").write_text(desk)
    subprocess.run(["curl", "-sS", "--netrc-file", rack.state / "ftp.netrc",
                    "-T", "{system00.zeld,desk.zeld}", f"ftp://{rack.address}:10021/"],
                   cwd=tmp_path, check=True, timeout=60)
    with socket.create_connection((rack.address, 4000)) as brimal:
        brimal.sendall(b".&RECONFIGURE\r")
        read_until(brimal, b".A")

    with subprocess.Popen([sys.executable, DOCS / "examples/panel.py", rack.state / "top/V1", "2"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0) as panel:
        assert b'key 9: colour 5 "PGM"' in read_until(panel.stdout, b"PANELLOCK")
        panel.stdin.write(b"10 3\n")
        read_until(panel.stdout, b'key 12: colour 4 "S3"')
        wait_until(lambda: rack.ctl("trace", 2) == "input 3")
        panel.stdin.close()

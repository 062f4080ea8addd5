"""The menu, as an operator meets it: with the real telnet and curl."""

import subprocess

from conftest import read_until


def test_an_account_and_a_file_made_over_telnet_serve_curl(start_rack):
    rack = start_rack("--controllers", 1, "--warm-up", 10)
    with subprocess.Popen(["telnet", rack.address, "10023"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, bufsize=0) as telnet:
        assert b"Main Menu" in read_until(telnet.stdout, b"(X) Exit")
        telnet.stdin.write(b"1\r16\rengineer\rs3cret\rs3cret\rx\r6\r8\r4\rnote.txt\rhello\r")
        try:
            seen = read_until(telnet.stdout, b"file created")
        finally:
            # Left with its pipes closed, telnet spins on a broken pipe instead of ending.
            telnet.kill()
    assert b"FTP account saved" in seen
    assert b"s3cret" not in seen
    fetched = subprocess.run(
        ["curl", "-sS", "-u", "engineer:s3cret", f"ftp://{rack.address}:10021/note.txt"],
        capture_output=True, timeout=120)
    assert fetched.stdout == b"hello", fetched.stderr

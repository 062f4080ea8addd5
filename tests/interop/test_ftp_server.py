"""The FTP server with curl, lftp and ftplib, on the loopback interface and over TAP."""

import netrc
import os
import socket
import stat
import subprocess

import pytest

from namespace import TAP, TOP

OPTIONS = ("--controllers", 1, "--warm-up", 20)
MEBIBYTE = 1 << 20


def account(rack):
    user, _, password = netrc.netrc(rack.state / "ftp.netrc").authenticators("any")
    return user, password


def run(*command):
    result = subprocess.run(list(map(str, command)), capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return result


def with_ftplib(host, port, user, password, passive, source, copy):
    import ftplib
    with ftplib.FTP(timeout=120) as ftp, open(source, "rb") as up, open(copy, "wb") as down:
        ftp.connect(host, port)
        ftp.login(user, password)
        ftp.set_pasv(passive)
        ftp.storbinary("STOR ftplib.bin", up)
        ftp.retrbinary("RETR ftplib.bin", down.write)
        assert "ftplib.bin" in ftp.nlst()


def exercise(rack, folder, host, port, passive, run, call):
    """Stores, lists and fetches a mebibyte with each client."""
    source = folder / "source"
    source.write_bytes(os.urandom(MEBIBYTE))
    copies = {client: folder / f"{client}-{passive}" for client in ("curl", "lftp", "ftplib")}
    url = f"ftp://{host}:{port}/"
    user, password = account(rack)

    curl = ["curl", "-sS", "--noproxy", "*", "--netrc-file", rack.state / "ftp.netrc",
            *([] if passive else ["-P", "-"])]
    run(*curl, "-T", source, url + "curl.bin")
    run(*curl, "-o", copies["curl"], url + "curl.bin")
    assert "FrameConfig.zeld" in run(*curl, url).stdout

    listing = run("lftp", "--norc", "-u", f"{user},{password}", url, "-e",
                  f"set ftp:proxy ''; set net:max-retries 1; set ftp:passive-mode {passive};"
                  f"set ftp:auto-passive-mode no; set cmd:fail-exit yes; put {source} -o lftp.bin;"
                  f"get lftp.bin -o {copies['lftp']}; ls; quit").stdout
    assert any(str(MEBIBYTE) in line and "lftp.bin" in line for line in listing.splitlines())

    call(with_ftplib, host, port, user, password, passive, str(source), str(copies["ftplib"]))
    for client, copy in copies.items():
        assert copy.read_bytes() == source.read_bytes(), client


def test_passive_transfers_on_loopback(start_rack, tmp_path):
    rack = start_rack(*OPTIONS)
    assert stat.S_IMODE((rack.state / "ftp.netrc").stat().st_mode) == 0o600
    exercise(rack, tmp_path, rack.address, 10021, True, run, lambda f, *arguments: f(*arguments))

    password = account(rack)[1]
    assert password not in rack.console() + rack.directions
    assert password.encode() not in (rack.state / "top/flash.bin").read_bytes()


def test_more_downloads_than_sockets_keep_nobody_waiting(start_rack):
    rack = start_rack(*OPTIONS)
    url = f"ftp://{rack.address}:10021/FrameConfig.zeld"
    run("curl", "-sS", "--noproxy", "*", "--netrc-file", rack.state / "ftp.netrc", "--fail-early",
        "--max-time", 30, *[url] * 40)
    with socket.create_connection((rack.address, 3737), timeout=30) as client:
        client.sendall(b".#01\r")
        while b".A\r" not in (data := client.recv(65536)):
            assert data


@pytest.mark.parametrize("passive", [True, False])
def test_transfers_over_tap(namespace, start_rack, tmp_path, passive):
    rack = start_rack(*OPTIONS, "--tap", TAP, prefix=namespace.prefix)
    exercise(rack, tmp_path, TOP, 21, passive, namespace.run, namespace.call)

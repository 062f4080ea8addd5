"""The workstation's ways into the rack's network: the loopback ports and the capture file."""

import re
import socket
import struct
import subprocess

import pytest

from conftest import own_address, read_until, simulator, wait_until

BANNER = b"Hit Ctrl-D to end session.\r\n--------------------------\r\n"
FRAME = (3737, 3738)
SYSTEM = (10025, 4000, 4001, 4002, 4003)
BOTH = "TCP 3737, 3738 (frame); 10025, 4000 to 4003 (system)"


def test_telnet_shows_the_whole_console(start_rack):
    # Without a warm-up, the client is there for the busy end of the start-up.
    rack = start_rack("--controllers", 1, "--warm-up", 0)
    while "Initialize the telnet server" not in rack.console():
        rack.ctl("skip", 0.01)
    with subprocess.Popen(["telnet", rack.address, "10023"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, bufsize=0) as telnet:
        seen = read_until(telnet.stdout, b"end session.")
        rack.ctl("skip", 30)
        telnet.stdin.write(b"\x04")
        seen += telnet.stdout.read()
    seen = seen.replace(b"\r", b"").split(b"-" * 26 + b"\n", 2)[2]
    assert len(seen) > 100
    assert seen in (rack.state / "top/console.log").read_bytes().replace(b"\r", b"")


def test_each_controller_has_its_address_and_traffic_is_captured(start_rack, tmp_path):
    rack = start_rack("--warm-up", 10, "--pcap", tmp_path / "capture")
    network, _, last = rack.address.rpartition(".")
    for address in (rack.address, f"{network}.{int(last) + 1}"):
        with socket.create_connection((address, 10023)) as console:
            read_until(console, BANNER)
    rack.stop()  # The client can have a frame before the capture has it.

    capture = (tmp_path / "capture").read_bytes()
    assert struct.unpack_from(">I16xI", capture) == (0xA1B2C3D4, 1)
    at, senders = 24, set()
    while at + 16 <= len(capture):
        [size] = struct.unpack_from(">I", capture, at + 8)
        frame = capture[at + 16:at + 16 + size]
        at += 16 + size
        if b"Ctrl-D" in frame:
            senders.add(socket.inet_ntoa(frame[26:30]))
    assert senders == {"10.20.0.201", "10.20.0.202"}


def test_both_controllers_reach_the_workstation_at_the_racks_address(namespace, start_rack,
                                                                     tmp_path):
    # The standby asks chronyd, at the rack's 127.0.0.3, for the time, and has the answer.
    # Nothing comes to 127.0.0.1 or to the bottom controller's own 127.0.0.4.
    namespace.start("chronyd", "-d", "-x", "-u", "root", "local", "allow", "cmdport 0",
                    "bindcmdaddress /", f"pidfile {tmp_path}/pid", "port 10123",
                    "bindaddress 127.0.0.3")
    wait_until(lambda: namespace.is_listening(10123))
    elsewhere = [namespace.socket(socket.SOCK_DGRAM) for _ in range(2)]
    for listener, address in zip(elsewhere, ("127.0.0.1", "127.0.0.4")):
        listener.bind((address, 10123))
        listener.setblocking(False)
    rack = start_rack(prefix=namespace.prefix, address="127.0.0.3")
    rack.type("6\r7\r7\r10.20.0.254\r", "bottom")
    # Start-up says "time set to" too, but with the seconds since 1970.
    answer = wait_until(lambda: re.search(r"time set to \d{4}/|Unable to get time",
                                          rack.console("bottom")))
    assert answer[0].startswith("time set to")
    for listener in elsewhere:
        with listener, pytest.raises(BlockingIOError):
            listener.recv(2048)


@pytest.mark.parametrize("kind, port", [(socket.SOCK_STREAM, 10023), (socket.SOCK_DGRAM, 10161)])
def test_a_taken_port_is_explained(tmp_path, kind, port):
    address = own_address()
    with socket.socket(type=kind) as other:
        other.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        other.bind((address, port))
        if kind == socket.SOCK_STREAM:
            other.listen()
        result = simulator("run", "--state", tmp_path, "--address", address)
    assert result.returncode == 1
    assert f"port {port} of {address} is taken" in result.stderr and "--address" in result.stderr


def test_only_loopback_addresses_are_served(tmp_path):
    result = simulator("run", "--state", tmp_path, "--address", "0.0.0.0")
    assert result.returncode == 1 and "loopback" in result.stderr


# Brimal is on the frame controller's ports unless it starts in upgrade mode, and on the system
# controller's in master mode only; 3739 takes a connection and says nothing. A port that nothing
# serves refuses a connection, on a controller that the rack does not have too.
@pytest.mark.parametrize("options, brimal, served", [
    ((), BOTH, (*FRAME, 3739, *SYSTEM)),
    (("--slave",), "TCP 3737, 3738 (frame)", (*FRAME, 3739)),
    (("--controllers", 1), BOTH, (*FRAME, 3739, *SYSTEM)),
    (("--controllers", 1, "--arg", "upgrade"), None, ()),
])
def test_the_directions_name_what_is_served_and_the_rest_is_refused(start_rack, options, brimal,
                                                                      served):
    rack = start_rack(*options)
    assert re.findall(r"^  Brimal +(.*)$", rack.directions, re.M) == ([brimal] if brimal else [])
    network, _, last = rack.address.rpartition(".")
    top, bottom = rack.address, f"{network}.{int(last) + 1}"
    present = (top,) if "--controllers" in options else (top, bottom)
    for address in (top, bottom):
        for port in (*FRAME, 3739, *SYSTEM):
            if address not in present or port not in served:
                with pytest.raises(ConnectionRefusedError):
                    socket.create_connection((address, port), timeout=60).close()
                continue
            with socket.create_connection((address, port), timeout=60) as client:
                if port != 3739:
                    client.sendall(b".#01\r")
                    assert read_until(client, b".A\r")

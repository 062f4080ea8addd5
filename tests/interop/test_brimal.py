"""A control system on the workstation, connected to a redundant pair."""

import os
import select
import socket

from conftest import wait_until


def read_until(fd, text):
    """Reads a socket or a terminal until `text` has come."""
    received = b""
    while text not in received:
        assert select.select([fd], [], [], 60)[0], f"no {text} in {received[-200:]}"
        data = os.read(fd, 65536)
        assert data, "closed"
        received += data
    return received


def test_takes_by_tcp_and_serial_line_through_a_failover(start_rack):
    rack = start_rack("--slave", "--speed", 5)
    network, host = rack.address.rsplit(".", 1)
    with (socket.create_connection((rack.address, 3737)) as top,
          socket.create_connection((f"{network}.{int(host) + 1}", 3738)) as bottom,
          open(rack.state / "top" / "S1", "r+b", buffering=0) as s1):
        bottom.sendall(b".#01\r")
        read_until(bottom.fileno(), b".A\r")

        for send, source in (top.sendall, 2), (s1.write, 3):
            send(b".SV1,%d\r" % source)
            for port in top, bottom, s1:
                read_until(port.fileno(), b".UV001,%03d\r" % source)
            assert rack.ctl("trace", 1) == f"input {source}"

        rack.ctl("power", "off", "top")
        rack.ctl("skip", 13)
        bottom.sendall(b".MV1-576,576-1\r")
        read_until(bottom.fileno(), b".UV576,001\r")
        wait_until(lambda: rack.ctl("trace", 1) == "input 576")

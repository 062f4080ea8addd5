"""The firmware's TCP/IP stack with that of Linux as its peer, over TAP."""

import os
import socket
import struct
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from conftest import SIMULATOR, wait_until
from namespace import TAP, TOP

ECHO_STATION = Path(SIMULATOR).with_name("echo-station")
ECHO = (TOP, 7)


def answers_ping(namespace, *options, address=TOP, wait_s=10):
    result = namespace.run("ping", "-c1", f"-W{wait_s}", *options, address, check=False)
    assert "wrong data" not in result.stdout
    return result.returncode == 0


@pytest.fixture
def start_station(namespace, tmp_path):
    def start(percent_impaired):
        namespace.start("env", f"TMPDIR={tmp_path}", ECHO_STATION, TAP, percent_impaired)
        wait_until(lambda: answers_ping(namespace, wait_s=1))

    return start


def test_a_rack_answers_pings_that_fit_a_frame_also_after_a_flood(namespace, start_rack):
    rack = start_rack("--controllers", 1, "--warm-up", 20, "--tap", TAP, prefix=namespace.prefix)
    assert answers_ping(namespace, "-s0")
    assert answers_ping(namespace, "-s1472")
    assert answers_ping(namespace, "-R")  # With IP options.
    assert not answers_ping(namespace, "-s1473", wait_s=1)
    assert not answers_ping(namespace, "-b", address="10.20.0.255", wait_s=1)

    with namespace.socket(socket.SOCK_DGRAM) as flood:
        for port in (9, 17664, 17749):
            for size in (1, 1400, 20000) * 300:
                flood.sendto(bytes(size), (TOP, port))
    wait_until(lambda: answers_ping(namespace, wait_s=1))
    assert rack.console().count("networking started") == 1


def test_fragmented_datagrams_arrive_whole(namespace, start_station):
    start_station(0)
    with namespace.socket(socket.SOCK_DGRAM) as client:
        client.settimeout(30)
        for size in (1, 1472, 1473, 4001, 16000):
            data = os.urandom(size)
            client.sendto(data, ECHO)
            assert client.recv(100) == struct.pack(">II", size, zlib.crc32(data))


def test_megabytes_cross_a_link_that_loses_and_reorders(namespace, start_station):
    start_station(5)
    # The station's clock is fast, and Linux would take most of the time waiting.
    namespace.run("ip", "route", "add", TOP, "dev", TAP, "rto_min", "10ms")
    data = os.urandom(3 << 20)
    with namespace.socket() as client, ThreadPoolExecutor() as pool:
        client.settimeout(300)
        client.connect(ECHO)

        def send():
            client.sendall(data)
            client.shutdown(socket.SHUT_WR)

        sending = pool.submit(send)
        echoed = b"".join(iter(lambda: client.recv(1 << 16), b""))
        sending.result()
    assert echoed == data

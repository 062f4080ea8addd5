"""A take through the system controller of a rack as it leaves the factory."""

import socket
from contextlib import ExitStack

PORTS = (4000, 4001, 10025)


def read_until(client, wanted):
    """Reads lines up to `wanted`. Tallies may come unasked at any time."""
    lines = [b""]
    while wanted not in lines[:-1]:
        data = client.recv(4096)
        assert data, f"closed after {lines}"
        lines[-1:] = (lines[-1] + data).split(b"\r")


def test_a_take_is_tallied_on_every_port_and_switches_the_output(start_rack):
    rack = start_rack()
    with ExitStack() as stack:
        clients = [stack.enter_context(socket.create_connection((rack.address, port), timeout=60))
                   for port in PORTS]
        for client in clients:
            client.sendall(b".#01\r")
            read_until(client, b".A")
        assert rack.ctl("trace", 1) != "input 2"

        clients[0].sendall(b".SV1,2\r")
        for client in clients:
            read_until(client, b".UV001,002")
    assert rack.ctl("trace", 1) == "input 2"

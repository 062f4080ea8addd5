"""Takes through the system controller of a rack as it leaves the factory, and through the frame
controllers of a pair in slave mode."""

import os
import select
import socket
from contextlib import ExitStack

PORTS = (4000, 4001, 10025)


def read_until(client, wanted):
    """Reads lines up to `wanted`, from a socket or a terminal. Tallies may come unasked."""
    lines = [b""]
    while wanted not in lines[:-1]:
        assert select.select([client], [], [], 60)[0], f"nothing more after {lines}"
        data = os.read(client.fileno(), 4096)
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


def test_a_take_on_either_controller_of_a_pair_is_tallied_on_every_port(start_rack):
    rack = start_rack("--slave")
    network, last = rack.address.rsplit(".", 1)
    bottom = f"{network}.{int(last) + 1}"
    with ExitStack() as stack:
        places = [(rack.address, 3737), (rack.address, 3738), (bottom, 3737)]
        sockets = [stack.enter_context(socket.create_connection(place, timeout=60))
                   for place in places]
        # S1 is answered by the controller in control, S5 by each controller in any case.
        lines = [stack.enter_context(open(rack.state / name, "r+b", buffering=0))
                 for name in ("top/S1", "bottom/S5")]
        for client in sockets:
            client.sendall(b".#01\r")
            read_until(client, b".A")
        ports = [*sockets, *lines]

        for sender, source in [(lines[0], 2), (sockets[2], 3)]:
            os.write(sender.fileno(), b".SV1,%d\r" % source)
            for port in ports:
                read_until(port, b".UV001,%03d" % source)
            assert rack.ctl("trace", 1) == f"input {source}"

#!/usr/bin/env python3
"""A hosted panel in a terminal: panel.py LINE ADDRESS. See docs/panels.md.

It prints what its keys are told to show. Type key numbers and Enter to tap those keys.
"""

import collections
import os
import select
import sys

ACK, OFF_POLL, ON_POLL, SETUP, REPORT, CLEAR, REFUSED = 0x04, 0x06, 0x07, 0x20, 0x34, 0x36, 0x37
UPDATES = (0x30, 0x32)
SHORT, FOUR_BYTES, COUNTED = 0xFA, 0xFB, 0xFD
NO_ACTION, PRESS, RELEASE = 0, 1, 2
FLASH, COLOUR_ONLY = 0x80, 0xFF


def frames(received):
    """Takes the whole frames out of `received`, and yields the body of each sound one."""
    while len(received) > 1:
        size = {SHORT: 4, COUNTED: max(received[1] + 2, 5)}.get(received[0])
        if size and len(received) < size:
            return
        if size and sum(received[1:size - 1]) % 256 == received[size - 1]:
            yield received[2 if received[0] == COUNTED else 1:size - 1]
            del received[:size]
        else:
            del received[0]


def show(items):
    while items[0] != 0:
        key, colour, code = items[:3]
        if code >= FLASH:
            size, what = 3, "" if code == COLOUR_ONLY else f" arrow {code - FLASH}"
        else:
            size, what = 12, f' "{items[2:12].decode("latin-1").rstrip()}"'
        print(f"key {key}: colour {colour}{what}")
        items = items[size:]


class Panel:
    def __init__(self, line, address):
        self.line, self.address = line, address
        self.actions = collections.deque()

    def send(self, start, command, *data):
        body = [command, self.address, *data]
        os.write(self.line, bytes([start, *body, sum(body) % 256]))

    def answer(self, command, data):
        if command == ON_POLL and self.actions:
            self.send(FOUR_BYTES, REPORT, *self.actions.popleft(), 0, 0)
        elif command in (OFF_POLL, ON_POLL, SETUP, CLEAR):
            self.send(SHORT, ACK)
        elif command in UPDATES:
            self.send(FOUR_BYTES, REPORT, NO_ACTION, 0, 0, 0)
            show(data)
        elif command == REFUSED:
            print("refused")

    def run(self):
        received = bytearray()
        while True:
            ready = select.select([self.line, sys.stdin], [], [])[0]
            if self.line in ready:
                if not (more := os.read(self.line, 4096)):
                    return
                received += more
                for command, address, *data in frames(received):
                    if address == self.address:
                        self.answer(command, bytes(data))
            if sys.stdin in ready:
                if not (typed := os.read(sys.stdin.fileno(), 4096)):
                    return
                for key in (int(word) for word in typed.split() if word.isdigit()):
                    if 1 <= key <= 80:
                        self.actions += [(PRESS, key), (RELEASE, key)]


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.stdout.reconfigure(line_buffering=True)
    Panel(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY), int(sys.argv[2])).run()

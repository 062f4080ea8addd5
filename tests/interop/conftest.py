"""Fixtures for tests that drive the simulator from outside, with real clients."""

import itertools
import os
import select
import subprocess
import time
from pathlib import Path

import pytest

from namespace import Namespace

SIMULATOR = os.environ.get("ZOR_SIM", str(Path(__file__).parents[2] / "build/test/zor-sim"))
START_LIMIT_S = 300

_racks_started = itertools.count()


def own_address():
    """A loopback address, and the one after it, that no other test process is using."""
    pid = os.getpid()
    return f"127.{128 + pid // 256 % 127}.{pid % 256}.{1 + 2 * (next(_racks_started) % 126)}"


def simulator(*arguments):
    """Runs zor-sim to its end."""
    return subprocess.run([SIMULATOR, *map(str, arguments)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=START_LIMIT_S)


def wait_until(condition, limit_s=60):
    """Returns the first true value of `condition()`."""
    deadline = time.monotonic() + limit_s
    while not (value := condition()):
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)
    return value


def read_until(pipe, end):
    text = b""
    while end not in text:
        assert select.select([pipe], [], [], 120)[0], text
        assert (more := os.read(pipe.fileno(), 4096)), text
        text += more
    return text


class Rack:
    """A running simulator that has said `ready`. `prefix` is a command to run it under."""

    def __init__(self, state, *options, address=None, prefix=()):
        self.state = Path(state)
        self.address = address or own_address()
        self.process = subprocess.Popen(
            [*prefix, SIMULATOR, "run", "--state", self.state, "--address", self.address,
             *map(str, options)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, bufsize=0)
        self.directions = ""
        while not self.directions.endswith("ready\n"):
            waiting = select.select([self.process.stdout], [], [], START_LIMIT_S)[0]
            text = self.process.stdout.read(4096) if waiting else b""
            if not text:
                self.process.kill()
                pytest.fail(f"the simulator did not start (status {self.process.wait()})")
            self.directions += text.decode()

    def ctl(self, *words):
        """The answer to a control command, which must not be refused."""
        result = simulator("ctl", "--state", self.state, *words)
        assert result.returncode == 0, result.stderr
        return result.stdout.rstrip("\n")

    def console(self, controller="top"):
        return (self.state / controller / "console.log").read_text(errors="replace")

    def type(self, text, controller="top"):
        """Types on a controller's serial console."""
        with open(self.state / controller / "console", "wb", buffering=0,
                  opener=lambda path, flags: os.open(path, flags | os.O_NOCTTY)) as console:
            console.write(text.encode())

    def stop(self):
        self.process.terminate()
        try:
            assert self.process.wait(timeout=60) == 0
        finally:
            self.process.kill()


@pytest.fixture
def namespace():
    """For a rack in it: start_rack("--tap", TAP, prefix=namespace.prefix)."""
    made = Namespace()
    yield made
    made.close()


@pytest.fixture
def start_rack(tmp_path):
    """Starts racks with the given options of `run`, and stops them after the test."""
    racks = []

    def start(*options, state=tmp_path / "state", **settings):
        racks.append(Rack(state, *options, **settings))
        return racks[-1]

    yield start
    for rack in racks:
        rack.stop()

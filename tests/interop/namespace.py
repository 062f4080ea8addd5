"""A network namespace of a test's own, in which Linux is the rack's workstation.

Nothing in it can reach a real network, and it needs no privileges beyond user namespaces.
"""

import inspect
import socket
import subprocess
import sys

import pytest

TAP = "zor0"
TOP = "10.20.0.201"
WORKSTATION = "10.20.0.254"

_SEND_SOCKET = """
import socket, sys
made = socket.socket(socket.AF_INET, int(sys.argv[1]))
socket.send_fds(socket.socket(fileno=0), [b"."], [made.fileno()])
"""


class Namespace:
    """Has the TAP device up, with the workstation's address. `prefix` runs a command inside."""

    def __init__(self):
        # The holder keeps the namespace alive until its input is closed.
        self._holder = subprocess.Popen(
            ["unshare", "--map-root-user", "--net", "sh", "-c",
             f"ip tuntap add {TAP} mode tap && echo made && exec cat"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self._holder.stdout.readline() != b"made\n":
            self._holder.wait()
            pytest.skip("this user cannot make a network namespace with a TAP device")
        self._servers = []
        self.prefix = ["nsenter", f"--target={self._holder.pid}", "--user", "--net",
                       "--preserve-credentials"]
        self.run("ip", "link", "set", "lo", "up")
        self.run("ip", "address", "add", f"{WORKSTATION}/24", "dev", TAP)
        self.run("ip", "link", "set", TAP, "up")

    def run(self, *command, check=True, timeout=300, **settings):
        """Runs a command to its end; the result has its output as text."""
        result = subprocess.run([*self.prefix, *map(str, command)], capture_output=True,
                                text=True, errors="replace", timeout=timeout, **settings)
        assert not check or result.returncode == 0, result.stdout + result.stderr
        return result

    def start(self, *command):
        """Starts a server, which is stopped with the namespace."""
        self._servers.append(subprocess.Popen([*self.prefix, *map(str, command)],
                                              stdin=subprocess.DEVNULL))

    def is_listening(self, port):
        return self.run("ss", "-Hlntu", f"sport = :{port}").stdout != ""

    def call(self, function, *arguments):
        """Runs a Python function, which must import what it needs, with literal arguments."""
        script = f"{inspect.getsource(function)}\n{function.__name__}(*{arguments!r})"
        return self.run(sys.executable, "-", input=script).stdout

    def socket(self, kind=socket.SOCK_STREAM):
        """A new socket that lives in the namespace, for use by the test itself."""
        ours, theirs = socket.socketpair()
        with ours, theirs:
            self.run(sys.executable, "-c", _SEND_SOCKET, int(kind), stdin=theirs)
            return socket.socket(fileno=socket.recv_fds(ours, 1, 1)[1][0])

    def close(self):
        for server in self._servers:
            server.kill()
            server.wait()
        self._holder.communicate()

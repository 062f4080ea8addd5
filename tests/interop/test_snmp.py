"""The SNMP agent and its MIB file, judged by net-snmp and smilint."""

import os
import re
import socket
import subprocess
from pathlib import Path

import pytest

from conftest import own_address, wait_until
from namespace import WORKSTATION

MIB = Path(__file__).parents[2] / "docs/ZOR-FC-MIB.txt"
SYSTEM_GROUP = ".1.3.6.1.2.1.1."


@pytest.fixture(autouse=True)
def own_settings(monkeypatch, tmp_path):
    """Keeps net-snmp away from the workstation's settings and modules."""
    monkeypatch.setenv("SNMPCONFPATH", str(tmp_path))
    monkeypatch.setenv("SNMP_PERSISTENT_DIR", str(tmp_path / "net-snmp"))
    monkeypatch.setenv("MIBS", str(MIB))


def run(*command, **settings):
    return subprocess.run(list(map(str, command)), capture_output=True, text=True, timeout=300,
                          **settings)


def ask(tool, rack, *words, community="harbor", wait_s=30):
    # With -Ir it is the agent that refuses a value, and not the tool.
    return run(tool, "-v1", "-Ir", "-c", community, "-t", wait_s, "-r0", f"{rack.address}:10161",
               *words)


def test_smilint_accepts_the_mib():
    result = run("smilint", "-l9", MIB, env={**os.environ, "SMIPATH": f":{MIB.parent}/smi"})
    assert (result.returncode, result.stdout + result.stderr) == (0, "")


def test_walk_and_set_agree_with_the_mib(start_rack):
    rack = start_rack("--controllers", 1, "--speed", 20)
    walk = ask("snmpwalk", rack, "-On", "1.3")
    assert walk.returncode == 0, walk.stderr
    *lines, end = walk.stdout.splitlines()
    assert end == "End of MIB"
    assert "Wrong Type" not in walk.stdout
    values = dict(line.split(" = ", 1) for line in lines)
    names = [[int(number) for number in name.split(".")[1:]] for name in values]
    assert names == sorted(names) and len(names) == len(lines) == 2689

    # Every object of the agent is in the file, with its values in range, and nothing else is.
    declared = {
        name: (syntax, access) for name, syntax, access in re.findall(
            r"(\w+) OBJECT-TYPE\s+SYNTAX\s+(.+)\s+ACCESS\s+(read-\w+)", MIB.read_text())}
    numbers = run("snmptranslate", "-On", "-IR", *declared).stdout.split()
    objects = dict(zip(numbers, declared, strict=True))
    product = {name: value for name, value in values.items() if not name.startswith(SYSTEM_GROUP)}
    assert {name.rpartition(".")[0] for name in product} == objects.keys()
    for name, value in product.items():
        syntax = declared[objects[name.rpartition(".")[0]]][0]
        assert syntax.startswith("INTEGER") == value.startswith("INTEGER"), name
        if bounds := re.fullmatch(r"INTEGER \((\d+)\.\.(\d+)\)", syntax):
            assert int(bounds[1]) <= int(value.split()[1]) <= int(bounds[2]), name

    for number, name in objects.items():
        syntax, access = declared[name]
        instance = number + (".0" if number + ".0" in values else ".1")
        value = ("i", "0") if syntax.startswith("INTEGER") else ("s", "Studio")
        written = ask("snmpset", rack, instance, *value, community="granite")
        if access == "read-write":
            assert written.returncode == 0, written.stderr
        else:
            assert "noSuchName" in written.stderr, name
    read = ask("snmpget", rack, "-Oqv", "fcDesc.0", "fltTx.1", "cardIPAddr.10", "fanSts.10")
    assert read.stdout.split() == ['"Studio"', "0", '"10.20.0.10"', "0"]
    assert "Timeout" in ask("snmpset", rack, "fcDesc.0", "s", "x", wait_s=1).stderr


def test_a_destination_without_a_mode_has_no_crosspoint_row(start_rack, tmp_path):
    # Of the 36 destinations, 21 and 22 are monitor destinations, and the router gives them no mode.
    card = tmp_path / "card"
    card.mkdir()
    (card / "FrameConfig.zeld").write_text(
        "object RouterConfig() { InputSize = 576 OutputSize = 36 redundantXpts = 2 monitorCard = 1"
        ' monitorCardType = "ZOR4MON" }\n'
        "object SubFrame(1) { object XptCard(1) { Inputs = 576 } object XptCard(2) { Inputs = 576 }"
        " object OutputCard(1) { Outputs = 18 } object OutputCard(2) { Outputs = 18 } }\n"
        "object OutputMonitor(1) { monDst = 21 } object InputMonitor(1) { monDst = 22 }\n"
        + "".join(f'object DST({n}) {{ route = "1,2,{n},{n}" }}\n' for n in range(1, 37)))
    rack = start_rack("--controllers", 1, "--speed", 20, "--card", card)
    with socket.create_connection((rack.address, 3737)) as brimal:
        brimal.sendall(b".IA21\r.SA21,1\r.IA23\r")
        answers = b""
        while answers.count(b"\r") < 3:
            answers += brimal.recv(100)
    assert answers == b".E\r.E\r.AA023,001\r"

    for name in ["xptIndex.21", "xptInUse.21", "redXptCtl.22", "xptInUse.37", "redXptCtl.576"]:
        read = ask("snmpget", rack, name)
        assert read.stdout == "" and (
            "Reason: (noSuchName) There is no such variable name in this MIB.\n"
            f"Failed object: ZOR-FC-MIB::{name}\n") in read.stderr, name
        if not name.startswith("xptIndex"):
            written = ask("snmpset", rack, name, "i", 0, community="granite")
            assert "(noSuchName)" in written.stderr, name
    rows = list(range(1, 21)) + list(range(23, 37))
    walk = ask("snmpwalk", rack, "-Osq", "xptTable").stdout.splitlines()
    assert walk == [f"{column}.{row} {row if column == 'xptIndex' else 0}"
                    for column in ("xptIndex", "xptInUse", "redXptCtl") for row in rows]
    following = ask("snmpgetnext", rack, "-Osq", "xptInUse.20", "redXptCtl.36")
    assert following.stdout.splitlines() == ["xptInUse.23 0", "fltIndex.1 1"]

    # An output still has its mode.
    assert ask("snmpset", rack, "xptInUse.23", "i", 1, community="granite").returncode == 0
    wait_until(lambda: ask("snmpget", rack, "-Oqv", "xptInUse.23").stdout == "1\n")


def test_snmptrapd_names_the_traps(namespace, start_rack, tmp_path):
    # Traps come to the rack's own address, and none to 127.0.0.1, which in a namespace of its own
    # nobody else uses.
    address = own_address()
    log = tmp_path / "traps"
    (tmp_path / "snmptrapd.conf").write_text("authCommunity log pyrite\n")
    namespace.start("snmptrapd", "-f", "-n", "-Lf", log, "-F", r"%a %N %q\n",
                    f"udp:{address}:10162")
    wait_until(lambda: namespace.is_listening(10162))
    elsewhere = namespace.socket(socket.SOCK_DGRAM)
    elsewhere.bind(("127.0.0.1", 10162))
    elsewhere.setblocking(False)
    rack = start_rack("--controllers", 1, prefix=namespace.prefix, address=address)
    rack.type(f"3\r1\r1\r{WORKSTATION}\rs\r")
    wait_until(lambda: "added trap destination" in rack.console())

    for command, trap in [("pull 5", "card5Missing"), ("fit 5", "card5Present"),
                          ("fan 2 stop", "fan2SpeedFault"), ("fan 2 run", "fan2SpeedOk"),
                          ("fan 9 pull", "fan9Missing"), ("fan 9 fit", "fan9Present")]:
        rack.ctl(*command.split())
        rack.ctl("skip", 8)
        line = f"10.20.0.201 ZOR-FC-MIB::fcTraps ZOR-FC-MIB::{trap}\n"
        wait_until(lambda: line in log.read_text())
    with elsewhere, pytest.raises(BlockingIOError):
        elsewhere.recv(2048)


def ber(tag, contents):
    """One element, with a length of the short form or of two bytes."""
    length = bytes([len(contents)]) if len(contents) < 128 else b"\x82" + len(contents).to_bytes(2)
    return bytes([tag]) + length + contents


def get_request(request_id):
    """A GetRequest of sysName.0, with the request id given as its encoded contents."""
    name = ber(0x06, bytes([0x2b, 6, 1, 2, 1, 1, 5, 0]))
    bindings = ber(0x30, ber(0x30, name + ber(0x05, b"")))
    pdu = ber(0xa0, ber(0x02, request_id) + ber(0x02, b"\0") * 2 + bindings)
    return ber(0x30, ber(0x02, b"\0") + ber(0x04, b"harbor") + pdu)


def test_a_system_text_too_long_and_malformed_messages_are_refused(start_rack):
    rack = start_rack("--controllers", 1, "--speed", 20)
    # sysContact, sysName and sysLocation keep 31 characters, and refuse more.
    for name in ["sysContact.0", "sysName.0", "sysLocation.0"]:
        number = SYSTEM_GROUP + {"sysContact.0": "4.0", "sysName.0": "5.0"}.get(name, "6.0")
        before = ask("snmpget", rack, "-Oqv", number).stdout
        written = ask("snmpset", rack, number, "s", "x" * 250, community="granite")
        assert "(badValue)" in written.stderr, name
        assert ask("snmpget", rack, "-Oqv", number).stdout == before, name
        assert ask("snmpset", rack, number, "s", "y" * 31, community="granite").returncode == 0
        assert ask("snmpget", rack, "-Oqv", number).stdout == f'"{"y" * 31}"\n', name

    # Only the last of these is sound; the agent answers in turn, so its answer comes last.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as manager:
        manager.settimeout(30)
        for datagram in [get_request(b"\1") + b"\0", get_request(b"\2") + b"x" * 1100,
                         get_request(b""), get_request(b"\4")]:
            manager.sendto(datagram, (rack.address, 10161))
        answer = manager.recv(2048)
        pdu = answer.partition(b"harbor")[2]
        assert pdu[0] == 0xa2 and pdu[4:7] == ber(0x02, b"\4"), answer
        manager.settimeout(2)
        with pytest.raises(TimeoutError):
            manager.recv(2048)

"""The firmware's DHCP, FTP, SNTP and syslog clients against real servers."""

import ipaddress
import os
import re
import sys
import time
from pathlib import Path

from conftest import SIMULATOR, wait_until
from namespace import TAP, WORKSTATION

DRIVER = Path(SIMULATOR).with_name("client-driver")


def serve(namespace, port, *command):
    namespace.start(*command)
    wait_until(lambda: namespace.is_listening(port))


def drive(namespace, *words):
    return namespace.run(DRIVER, TAP, *words).stdout.split()


def test_dhcp_lease_from_dnsmasq(namespace, tmp_path):
    leases = tmp_path / "leases"
    serve(namespace, 67, "dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0",
          "--no-ping", "--dhcp-range=10.20.0.50,10.20.0.60,1h", f"--dhcp-leasefile={leases}")
    address, netmask = drive(namespace, "dhcp")
    assert ipaddress.ip_address(address).packed[3] in range(50, 61)
    assert netmask == "255.255.255.0"
    wait_until(lambda: f" {address} " in leases.read_text())


def test_ftp_fetch_from_pyftpdlib(namespace, tmp_path):
    contents = os.urandom(300_000)
    (tmp_path / "images").mkdir()
    (tmp_path / "images/a.bin").write_bytes(contents)
    serve(namespace, 21, sys.executable, "-m", "pyftpdlib", "--port=21",
          f"--interface={WORKSTATION}", f"--directory={tmp_path}", "-u", "me", "-P", "pw")
    drive(namespace, "fetch", f"ftp://me:pw@{WORKSTATION}/images/a.bin", 250_000, tmp_path / "got")
    assert (tmp_path / "got").read_bytes() == contents + contents[250_000:]


def test_sntp_reads_chronyd(namespace, tmp_path):
    # With -x it leaves the workstation's clock alone.
    serve(namespace, 123, "chronyd", "-d", "-x", "-u", "root", "local", "allow", "cmdport 0",
          "bindcmdaddress /", f"pidfile {tmp_path}/pid")
    before = time.time()
    [seconds] = drive(namespace, "sntp")
    assert before - 1 <= int(seconds) <= time.time()


def test_syslog_lines_reach_rsyslog(namespace, tmp_path):
    log = tmp_path / "log"
    (tmp_path / "conf").write_text(f"""
        module(load="imudp")
        input(type="imudp" port="514")
        template(name="line" type="string" string="%pri-text% %rawmsg%\\n")
        action(type="omfile" file="{log}" template="line")
    """)
    # The messages come from the primary unit's address.
    namespace.run("ip", "route", "add", "10.20.2.0/24", "dev", TAP)
    serve(namespace, 514, "rsyslogd", "-n", "-iNONE", "-f", tmp_path / "conf")
    drive(namespace, "syslog", "100% there")
    wait_until(lambda: log.exists() and log.read_text().count("\n") == 2)
    header = r"user\.debug <15>Jan  0 00:00:\d\d 10\.20\.2\.201 dravik: "
    assert re.fullmatch(f"{header}100% there\n{header}D12 S345 L1,\n", log.read_text())

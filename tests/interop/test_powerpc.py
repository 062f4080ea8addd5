"""The kernel and the PowerPC port on QEMU's model of the board's core. See tests/ppc."""

import re
import subprocess
import threading
from pathlib import Path

import pytest

BUILD = Path(__file__).parents[2] / "build/ppc"
PANIC_REPORT = r"ID NAME .*\n 1 checks +R +20 [\s\S]*STACK TRACEBACK:\n(fp@.*\n){2,}END OF LINE\nreset"
REGISTER_DUMP = r"(R\d\d:( [0-9a-f]{8}){8}\n){4}CTR: .*\n\[checks, [0-9a-f]{8}\]\n(.*: BC=.*\n)+"


def boot(scenario):
    """Everything that the image prints up to its reset. Time is counted in instructions."""
    qemu = subprocess.Popen(
        ["qemu-system-ppc", "-M", "40p", "-cpu", "mpc8270", "-display", "none", "-serial", "stdio",
         "-nic", "none", "-vga", "none", "-icount", "shift=3,sleep=off",
         "-bios", BUILD / "boot-rom.bin", "-device", f"loader,file={BUILD}/kernel-check.elf",
         "-device", f"loader,addr=0x1fd0000,data={scenario},data-len=1"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    limit = threading.Timer(60, qemu.kill)
    limit.start()
    output = ""
    for line in qemu.stdout:
        output += line
        if line == "reset\n":
            break
    limit.cancel()
    qemu.kill()
    qemu.wait()
    return output


def test_the_kernel_runs_on_the_core():
    output = boot(0)
    for expected in [
        r"through the I/O segment\nenvironment: QEMU\n",
        r"scheduling: h(ab){4,}a?l\n",
        r"mutex: -abc\n",
        r"contention: 0 lost\n",
        r"wait: index 1 after [34] ms\nwait: index 2 after 1[01] ms\n",
        r"(interrupt: in PIT at 12\n){2}",
        r"float: 200000.0\n",
        r"float: 600000.0\n",
        r"lhau %r3,2\(%r4=.*\nstbx %r3=ffff8001,%r4=.*,%r5=fffffffe\n",
        r"emulated: 2 steps, ffff8001 0100\n",
        r"(nia=[0-9a-f]{8} msr=[0-9a-f]{8} ctr=[0-9a-f]{8} r0=00007ace\n){2}",
        r"watchdog: [1-9]\d* kicks; stack: \d{3,4} bytes\n",
        r"page table:\n00001\n00001.0 80000080 800001aa V - -I-G R C P-\n",
        r"alias: 600df00d translates\n",
        r"([0-9a-f]{7} ?){3}\npaging: 0 differences\n",
        r"page_fault: .*,0x40000000: not managed\n" + REGISTER_DUMP
        + r"panic\[checks\]: segmentation violation\n" + PANIC_REPORT,
    ]:
        assert re.search(expected, output), f"{expected} is not in\n{output}"
    assert "CRITICAL" not in output and "magic" not in output


@pytest.mark.parametrize("scenario, report, message", [
    (1, r"PROGRAM: SRR0=.*\n" + REGISTER_DUMP + r"[\s\S]*: 7fe00008\n", "program"),
    (2, r"0x70005000: no io mapping\n" + REGISTER_DUMP, "segmentation violation"),
    (3, r"ISI\npage_fault: 0x40000000,.*: not managed\n" + REGISTER_DUMP, "segmentation violation"),
    (4, r"read only: 0dd0beef\nDSI: SRR0=[0-9a-f]{8} SRR1=[0-9a-f]{8} DSISR=0a000000 DAR=70002000\n"
        + REGISTER_DUMP, "dsi"),
    (5, r"ALIGNMENT: SRR0=([0-9a-f]{8}) SRR1=[0-9a-f]{8} DSISR=[0-9a-f]{8} DAR=[0-9a-f]{7}[26ae]\n"
        + REGISTER_DUMP + r"([0-9a-f]{8}: [0-9a-f]{8}\n){8,}\1: 7[cd][0-9a-f]{4}28\n", "alignment"),
    (6, r"ISI\nISI: SRR0=700003f8 SRR1=1[0-9a-f]{7}\n" + REGISTER_DUMP, "isi"),
    (7, r"R00: [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} 00000004 .*\n[\s\S]*", "system call"),
])
def test_a_fault_ends_in_its_report_and_a_panic(scenario, report, message):
    output = boot(scenario)
    assert re.search(report + rf"[\s\S]*panic\[checks\]: {message}\n" + PANIC_REPORT, output), output

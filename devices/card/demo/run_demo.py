#!/usr/bin/env python3
"""The pay-station demo in one command: a simulated reader on a serial line (a socat pty
pair linked as COM5 of the build's Wine prefix), or for QI the QI service stand-in on its
named pipe; kxCard, kxComm and Kestrine registered there; the reader family's pay-station
script run through Wine's cscript, and the trace it left.

    devices/card/demo/run_demo.py [--reader act350|debitek|jpc|danyl|xcp|uci|qi]
                                  [--build build/x64] [--balance 5.00] [--amount 0.29] [--baud 9600]

Prints the script's output, every Kestrine.Trace line, every frame the reader got and
the card's balance afterwards. Exit code: the script's.
"""
import argparse
import contextlib
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "testing", "devices"))

from build_rig import prepared_build  # noqa: E402
from crc_readers import DebitekReader, JpcReader  # noqa: E402
from danyl_reader import DanylReader  # noqa: E402
from qi_service import QiService  # noqa: E402
from reader_sim import Act350Reader  # noqa: E402
from serial_line import SerialLine  # noqa: E402
from trace_capture import TraceCapture  # noqa: E402
from uci_reader import UciReader  # noqa: E402
from wine_prefix import windows_path, wine_run_path  # noqa: E402
from xcp_reader import XcpReader  # noqa: E402

DEMO = os.path.join(ROOT, "devices", "card", "demo")


class QiCard:
    """The QI service stand-in with one card of `cents`: it confirms every price and
    keeps the balance the way the real service would."""

    def __init__(self, build, cents):
        self.cents = cents
        self.service = QiService(os.path.join(build.path, "testing", "qi-pipe-service.exe"))
        self.frames = []

    def __enter__(self):
        self.service.__enter__()
        self.service.send(f"INSERTED\nBALANCE={self.cents}\n")
        self.service.answer("PRICE=", "SUCCESS\n")
        return self

    def __exit__(self, *exc):
        self.service.__exit__(*exc)
        for text in self.service.received():
            self.frames.append(("message", text.encode()))
            if text.startswith("PRICE="):
                self.cents -= int(text[6:])
        return False


# family -> (script, script arguments after the port and amount, reader on a line, balance afterwards)
FAMILIES = {
    "act350": ("paystation.vbs", [], lambda end, cents, baud: Act350Reader(end, value=cents * 10, baud=baud),
               lambda r: r.value / 1000.0),
    "debitek": ("paystation_debitek.vbs", ["kxCard.Debitek"],
                lambda end, cents, baud: DebitekReader(end, thousandths=cents * 10, baud=baud),
                lambda r: r.thousandths / 1000.0),
    "jpc": ("paystation_debitek.vbs", ["kxCard.JPC"],
            lambda end, cents, baud: JpcReader(end, thousandths=cents * 10, baud=baud),
            lambda r: r.thousandths / 1000.0),
    "danyl": ("paystation_danyl.vbs", [], lambda end, cents, baud: DanylReader(end, cents=cents, baud=baud),
              lambda r: r.cents / 100.0),
    "xcp": ("paystation_xcp.vbs", [], lambda end, cents, baud: XcpReader(end, balance=cents, baud=baud),
            lambda r: r.balance / 100.0),
    "uci": ("paystation_uci.vbs", [], lambda end, cents, baud: UciReader(end, units=cents // 10, baud=baud),
            lambda r: r.units / 10.0),
    "qi": ("paystation_qi.vbs", [], None, lambda r: r.cents / 100.0),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reader", choices=sorted(FAMILIES), default="act350")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "x64"))
    parser.add_argument("--balance", default="5.00")
    parser.add_argument("--amount", default="0.29")
    parser.add_argument("--baud", type=int, default=9600)
    args = parser.parse_args()
    script, extra, make_reader, balance = FAMILIES[args.reader]
    cents = round(float(args.balance) * 100)
    with prepared_build(args.build) as build, TraceCapture(build.mailslot_reader) as trace, \
            contextlib.ExitStack() as stack:
        if make_reader:
            line = stack.enter_context(SerialLine("COM5"))
            reader = stack.enter_context(make_reader(line.device_end, cents, args.baud))
            arguments = ["COM5", args.amount] + extra
        else:
            reader = stack.enter_context(QiCard(build, cents))
            arguments = [args.amount]
        trace.collect()
        result = subprocess.run([wine_run_path(), "cscript", "//nologo", windows_path(os.path.join(DEMO, script)),
                                 *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        stack.close()
        lines = trace.collect()
    print(result.stdout.decode("cp1252", errors="replace").replace("\r\n", "\n"), end="")
    print("Trace:")
    for text in lines:
        print("  " + text.encode("latin-1").decode("cp1252", errors="replace").replace("\n", "\\n"))
    print("Frames the reader got:")
    for command, frame in reader.frames:
        print(f"  {command:7} {frame.hex(' ')}")
    print(f"Reader's card balance afterwards: {balance(reader):.2f}")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())

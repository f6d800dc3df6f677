#!/usr/bin/env python3
"""The pay-station demo in one command: a simulated ACT350 reader on a serial line
(a socat pty pair linked as COM5 of the build's Wine prefix), kxCard, kxComm and Kestrine
registered there, paystation.vbs run through Wine's cscript, and the trace it left.

    devices/card/demo/run_demo.py [--build build/x64] [--balance 5.00] [--amount 0.29] [--baud 9600]

Prints the script's output, every Kestrine.Trace line, every frame the reader got and
the card's balance afterwards. Exit code: the script's.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "testing", "devices"))

from build_rig import prepared_build  # noqa: E402
from reader_sim import Act350Reader  # noqa: E402
from serial_line import SerialLine  # noqa: E402
from trace_capture import TraceCapture  # noqa: E402
from wine_prefix import windows_path, wine_run_path  # noqa: E402

SCRIPT = os.path.join(ROOT, "devices", "card", "demo", "paystation.vbs")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "x64"))
    parser.add_argument("--balance", default="5.00")
    parser.add_argument("--amount", default="0.29")
    parser.add_argument("--baud", type=int, default=9600)
    args = parser.parse_args()
    with prepared_build(args.build) as build, TraceCapture(build.mailslot_reader) as trace, \
            SerialLine("COM5") as line, \
            Act350Reader(line.device_end, value=round(float(args.balance) * 1000), baud=args.baud) as reader:
        trace.collect()
        result = subprocess.run([wine_run_path(), "cscript", "//nologo", windows_path(SCRIPT), "COM5", args.amount],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        lines = trace.collect()
    print(result.stdout.decode("cp1252", errors="replace").replace("\r\n", "\n"), end="")
    print("Trace:")
    for text in lines:
        print("  " + text.encode("latin-1").decode("cp1252", errors="replace"))
    print("Frames the reader got:")
    for command, frame in reader.frames:
        print(f"  {command:7} {frame.hex(' ')}")
    print(f"Reader's card balance afterwards: {reader.value / 1000:.2f}")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())

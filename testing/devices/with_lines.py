#!/usr/bin/env python3
"""Runs a command with simulated devices on serial lines of the build's Wine prefix, for
Windows test programs that talk to COM ports themselves.

    with_lines.py [--echo COM] [--act350-refusing COM] -- COMMAND...

--echo gives a line whose device sends back every byte it receives; --act350-refusing
an ACT350 reader at unit 1 with a card of 1.00 that refuses every commit (status 0x17).
The lines are removed and the devices stopped whatever the command's result; its exit
code is ours.
"""
import argparse
import contextlib
import subprocess
import sys

from reader_sim import Act350Reader, ScriptedLine
from serial_line import SerialLine


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--echo", action="append", default=[], metavar="COM")
    parser.add_argument("--act350-refusing", action="append", default=[], metavar="COM")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    with contextlib.ExitStack() as stack:
        for com in args.echo:
            line = stack.enter_context(SerialLine(com))
            stack.enter_context(ScriptedLine(line.device_end, echo=1))
        for com in args.act350_refusing:
            line = stack.enter_context(SerialLine(com))
            reader = stack.enter_context(Act350Reader(line.device_end, value=1000))
            reader.commit_status = 0x17
        return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())

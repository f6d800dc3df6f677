#!/usr/bin/env python3
"""The README's pay-station demo, run as written there: the card's balance goes down by
exactly the amount, and the trace shows every step, each frame the reader got among them.

    demo_test.py BUILD_DIR
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def section(lines, title):
    start = lines.index(title) + 1
    end = next((i for i in range(start, len(lines)) if not lines[i].startswith("  ")), len(lines))
    return [line[2:] for line in lines[start:end]]


def main():
    result = subprocess.run([sys.executable, os.path.join(HERE, "run_demo.py"), "--build", sys.argv[1],
                             "--balance", "5.00", "--amount", "0.29"], capture_output=True, timeout=300)
    output = result.stdout.decode(errors="replace")
    print(output, result.stderr.decode(errors="replace"))
    lines = output.splitlines()
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}: expected {expected!r}, got {actual!r}")

    check("exit code", result.returncode, 0)
    check("script output", lines[:3], ["Card balance: 5.00", "Debited: 0.29", "New balance: 4.71"])
    check("the reader's card", lines[-1], "Reader's card balance afterwards: 4.71")
    trace = section(lines, "Trace:")
    frames = section(lines, "Frames the reader got:")
    check("commands", [f.split()[0] for f in frames],
          ["status", "status", "read", "status", "read", "write", "commit", "status", "read"])
    # Every frame the reader got is a "Write: " line of the trace, in the same order.
    written = [re.sub(r"\[.\]", "", t[len("Write: "):]).strip().lower() for t in trace if t.startswith("Write: ")]
    check("frames in the trace", written, [" ".join(f.split()[1:]) for f in frames])
    check("the write carries 4.71 as 4710 thousandths", frames[5].split()[1:][9:12], ["00", "12", "66"])
    steps = [t for t in trace if not t.startswith(("Write: ", "Read: "))]
    check("the other steps", steps,
          ["PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", "PortClose"] * 2 + ["Units: 0.1"] +
          ["PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", "PortClose"] +
          ["PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", "Units: 0.1", "5", "PortClose"] +
          ["PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", "PortClose"] * 2 + ["Units: 0.1"] +
          ["PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", "PortClose"])
    for failure in failures:
        print("FAIL:", failure)
    print("demo:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

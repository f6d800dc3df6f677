#!/usr/bin/env python3
"""The README's demo as written there: a mailslot reader for Kestrine.Trace in the
background, then the demo script through cscript.

    demo_test.py MAILSLOT_READER_EXE DEMO_VBS
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "scripts"))
from run_script_tests import wine_run_path, windows_path  # noqa: E402

EXPECTED_OUTPUT = [
    "Port:    COM1",
    "UnitID:  7",
    "Units:   dollars",
    "As text: Port=COM1;Speed=9600;Reader={UnitID=7;Units=[cents;dollars;];};",
]
TRACE_LINE = re.compile(rb"\d{4}-\d\d-\d\d [ 12]\d:\d\d:\d\d\.\d{3} demo: 3 settings loaded\r\n")


def main():
    reader_exe, demo = sys.argv[1], sys.argv[2]
    wine_run = wine_run_path()
    reader = subprocess.Popen([wine_run, reader_exe, "Kestrine.Trace", "1", "20000"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        listening = reader.stderr.readline().decode(errors="replace")
        if "listening on" not in listening:
            print("the mailslot reader did not start:", listening)
            return 1
        result = subprocess.run([wine_run, "cscript", "//nologo", windows_path(demo)],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        trace, _ = reader.communicate(timeout=60)
    finally:
        if reader.poll() is None:
            reader.kill()
    output = result.stdout.decode("cp1252", errors="replace").splitlines()
    print("\n".join(output))
    print("reader:", trace)
    ok = output == EXPECTED_OUTPUT and TRACE_LINE.fullmatch(trace) is not None
    print("demo:", "passed" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

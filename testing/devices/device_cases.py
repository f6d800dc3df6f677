"""Runs tables of device test cases: each case gets a fresh serial line when it asks for
one, runs VBScript through Wine's cscript (with the assertion helper in front), and
checks what the simulator recorded and what the trace showed.

    def case_status_frame(rig):
        with rig.line() as line, Act350Reader(line.device_end) as reader:
            rig.vbs('Set r = CreateObject("kxCard.ACT350") ... Done')
            rig.check("frames", reader.frame_hex(), ["02 00 01 01 03 00 07 04"])
        rig.check("trace", rig.trace_lines(), [...])

    sys.exit(run_cases([case_status_frame, ...]))   # argv: --mailslot-reader EXE [CASE...]
"""
import argparse
import os
import tempfile
import time
import traceback

from serial_line import SerialLine
from trace_capture import TraceCapture
from wine_prefix import run_script, wine_run_path


class Rig:
    def __init__(self, trace, tools):
        self._trace = trace
        self._tools = tools
        self.failures = []
        self.outputs = []

    def tool(self, name):
        """A Windows program of the rig (built next to the mailslot reader)."""
        return os.path.join(self._tools, name)

    def line(self, com="COM5"):
        return SerialLine(com)

    def vbs(self, body, timeout=180):
        """Runs a VBScript that ends with Done; its failures become the case's. Answers the
        script's output lines (without the closing line)."""
        return self._script(body, ".vbs", timeout)

    def js(self, body, timeout=180):
        """The same for a JScript that ends with done() (Wine's VBScript has no ChrW: text
        beyond the code page is built with String.fromCharCode)."""
        return self._script(body, ".js", timeout)

    def _script(self, body, extension, timeout):
        with tempfile.TemporaryDirectory(prefix="vln-case-") as scratch:
            path = os.path.join(scratch, "case" + extension)
            with open(path, "w", encoding="ascii") as f:
                f.write(body.strip("\n") + "\n")
            passed, output = run_script(wine_run_path(), path, timeout)
        self.outputs.append(output)
        if not passed:
            self.failures.append("script:\n" + output)
        lines = [line for line in output.split("\n") if line.strip()]
        return lines[:-1]

    def trace_lines(self):
        """The trace lines sent since the case began (or since the last call)."""
        return self._trace.collect()

    def await_trace(self, line, count=1, timeout=30):
        """Waits until `line` was traced `count` times since the last `trace_lines`; false
        when it was not within `timeout` seconds."""
        return self._trace.wait_for(line, count, timeout)

    def check(self, name, actual, expected):
        if actual != expected:
            self.failures.append(f"{name}:\n  expected {expected!r}\n  got      {actual!r}")

    def check_true(self, name, condition, detail=""):
        if not condition:
            self.failures.append(f"{name}: {detail}")


def run_cases(cases):
    parser = argparse.ArgumentParser()
    parser.add_argument("--mailslot-reader", required=True)
    parser.add_argument("only", nargs="*", help="names of the cases to run (default: all)")
    args = parser.parse_args()
    chosen = [c for c in cases if not args.only or c.__name__ in args.only]
    failed = 0
    with TraceCapture(args.mailslot_reader) as trace:
        for case in chosen:
            trace.collect()  # whatever came before belongs to no case
            rig = Rig(trace, os.path.dirname(os.path.abspath(args.mailslot_reader)))
            started = time.monotonic()
            try:
                case(rig)
            except Exception:
                rig.failures.append(traceback.format_exc())
            took = time.monotonic() - started
            status = "passed" if not rig.failures else "FAILED"
            print(f"== {case.__name__}: {status} ({took:.1f} s)", flush=True)
            for failure in rig.failures:
                print("  " + failure.replace("\n", "\n  "), flush=True)
            failed += bool(rig.failures)
    print(f"{len(chosen) - failed} passed, {failed} failed")
    return 1 if failed or not chosen else 0

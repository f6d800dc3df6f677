#!/usr/bin/env python3
"""Registers COM servers in the build's Wine prefix and runs VBScript and JScript test
files through Wine's cscript, the way script authors use the classes.

    run_script_tests.py [--register DLL]... [--include FILE]... [--timeout SECONDS]
                        [--parallel] [SCRIPT.vbs|SCRIPT.js]...

Every DLL is registered first with the 64-bit (or, in the x86 build, 32-bit) regsvr32
of the prefix; a failed registration fails the run. Each script runs with the assertion
helper of its language (assert.vbs or assert.js, next to this file) placed in front of
it (followed by the --include files of the same language, helpers shared by a suite's
scripts), and passes only when its output ends with the helper's closing line
"N passed, 0 failed" (N > 0): Wine's cscript reports neither compile nor runtime errors
and exits with 0 after either, so a script that stopped early has no closing line. Wine's
own trace of the script host's error callback (and of script functions that Wine does not
implement) is switched on and shown, so that the place where a script stopped is known.
Wine's script host drops the error it is handed there; the error of a method call that
failed (Wine's warning of the call that returned it) is named instead when the script
stopped right after it.

With --parallel the scripts run side by side, each in a script host of its own (for
suites whose cases mostly wait out time-outs), and are reported in the order given.

The Wine runner comes from $VLN_WINE_RUN (set by ctest) or --wine-run; when no wineserver
serves its prefix, the rig (testing/wine/rig.sh) is started for the run and stopped after
it. Scripts see the environment of this process (read it with WScript.Shell's
ExpandEnvironmentStrings).
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from rig import served, wine_prefix, wine_run_path  # noqa: E402,F401

HELPERS = {".vbs": "assert.vbs", ".js": "assert.js"}
CLOSING_LINE = re.compile(r"^(\d+) passed, (\d+) failed$")
# The script host's error callback and the engines' unimplemented functions; Wine's own
# errors, shown only for a script that stopped early (a script host that never started).
SCRIPT_TRACE = "-all,err+all,fixme+wscript,fixme+vbscript,fixme+jscript,warn+ole"
# Wine's warning of a method call (through a type library) that returned an error.
FAILED_CALL = re.compile(r":warn:ole:ITypeInfo_fnInvoke invoked function failed with error (0x[0-9a-fA-F]{8})")
# Errors that scripts meet through the objects they call.
ERROR_NAMES = {
    0x80004005: "E_FAIL, unspecified; what Wine's text stream answers for a file another process holds open",
    0x80070005: "E_ACCESSDENIED",
    0x80070020: "sharing violation",
    0x800A0035: "File not found",
    0x800A0046: "Permission denied",
    0x800A004C: "Path not found",
}
# The last lines of Wine's error output shown for a script that stopped early.
STOPPED_EARLY_LINES = 40
BENIGN_TRACES = ("set_host_properties", "SCRIPTSTATE_INITIALIZED")


def windows_path(path):
    """The path as a Wine program sees it (the Linux root is drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def register(wine_run, dll, unregister=False):
    """Runs regsvr32 on the DLL (with the rig up: see served); True on success."""
    args = [wine_run, "regsvr32", "/s"] + (["/u"] if unregister else []) + [windows_path(dll)]
    result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        print(f"regsvr32 {'/u ' if unregister else ''}{dll} failed with exit code {result.returncode}")
        return False
    return True


def combined_script(script, includes=()):
    """The script with its language's assertion helper and includes in front of it."""
    extension = os.path.splitext(script)[1].lower()
    if extension not in HELPERS:
        raise ValueError(f"{script}: not a .vbs or .js file")
    parts = [os.path.join(HERE, HELPERS[extension])]
    parts += [path for path in includes if os.path.splitext(path)[1].lower() == extension]
    parts.append(script)
    texts = []
    for path in parts:
        with open(path, encoding="utf-8") as f:
            texts.append(f.read().rstrip("\n") + "\n")
    return extension, "".join(texts)


def run_script(wine_run, script, timeout=300, env=None, includes=()):
    """Runs one test script; answers (passed, output)."""
    extension, text = combined_script(script, includes)
    with tempfile.TemporaryDirectory(prefix="vln-script-") as scratch:
        combined = os.path.join(scratch, os.path.basename(script))
        # cscript reads scripts in the ANSI code page; the tests keep to ASCII and
        # build other characters with ChrW / String.fromCharCode.
        with open(combined, "w", encoding="ascii", newline="\r\n") as f:
            f.write(text)
        run_env = dict(env if env is not None else os.environ, WINEDEBUG=SCRIPT_TRACE)
        try:
            result = subprocess.run([wine_run, "cscript", "//nologo", windows_path(combined)],
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                                    env=run_env)
        except subprocess.TimeoutExpired:
            return False, f"{script}: timed out after {timeout} s\n"
    output = result.stdout.decode("cp1252", errors="replace").replace("\r\n", "\n")
    errors = result.stderr.decode("utf-8", errors="replace").splitlines()
    traces = [line for line in errors
              if ":fixme:" in line and not any(noise in line for noise in BENIGN_TRACES)]
    lines = [line for line in output.split("\n") if line.strip()]
    closing = CLOSING_LINE.match(lines[-1]) if lines else None
    passed = bool(closing) and int(closing.group(1)) > 0 and int(closing.group(2)) == 0
    if not closing:
        output += f"{script}: no closing line \"N passed, 0 failed\": the script stopped early" \
                  f" (exit code {result.returncode})\n"
        traces = [line for line in errors if ":fixme:" not in line][-STOPPED_EARLY_LINES:] + traces
    if any("OnScriptError" in line for line in traces):
        passed = False
        output += f"{script}: the script raised an error that it did not trap: {untrapped_error(errors)}\n"
    output += "".join(f"wine: {line}\n" for line in traces)
    return passed, output


def untrapped_error(errors):
    """What Wine's trace says of the error that stopped a script: the failed method call
    that came just before the script host's error callback, if any."""
    for before, line in zip([""] + errors, errors):
        if "OnScriptError" in line:
            failed = FAILED_CALL.search(before)
            if not failed:
                return "not a failed method call (an error of the script language itself, or raised by" \
                       " the script); Wine's script host does not say which"
            code = int(failed.group(1), 16)
            return f"a method call failed with {code:#010x} ({ERROR_NAMES.get(code, 'see the error codes')})"
    return "unknown"


def report(label, passed, output):
    """Prints the outcome of one script run; answers 1 for a failure, 0 otherwise."""
    print(f"== {label}: {'passed' if passed else 'FAILED'}")
    print(output, end="")
    return 0 if passed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--register", action="append", default=[], metavar="DLL")
    parser.add_argument("--include", action="append", default=[], metavar="FILE")
    parser.add_argument("--wine-run")
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("--parallel", action="store_true", help="run the scripts side by side")
    parser.add_argument("scripts", nargs="*")
    args = parser.parse_args()
    wine_run = wine_run_path(args.wine_run)

    with served(wine_run):
        for dll in args.register:
            if not register(wine_run, dll):
                return 1

        def run(script):
            return run_script(wine_run, script, args.timeout, includes=args.include)

        if args.parallel and args.scripts:
            with concurrent.futures.ThreadPoolExecutor(max_workers=len(args.scripts)) as pool:
                outcomes = list(pool.map(run, args.scripts))
        else:
            outcomes = map(run, args.scripts)
        failures = 0
        for script, (passed, output) in zip(args.scripts, outcomes):
            failures += report(os.path.basename(script), passed, output)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

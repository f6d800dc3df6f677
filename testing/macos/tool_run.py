"""Runs one of the macOS tools, built against the stand-in frameworks, in a fresh folder
and returns what it did: exit status, printed lines, NSLog messages, the stand-ins' call
log and the files they kept (login items, preferences)."""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("VLN_MACOS_BIN", os.path.join(ROOT, "build", "macos"))
# GNUstep's NSLog: "2026-12-17 11:39:23.212 tool[pid:thread] message"
NSLOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [\w.]+\[\d+:\d+\] (.*)$")


class Run:
    def __init__(self, folder, completed, seconds):
        self.folder = folder
        self.status = completed.returncode
        self.stdout = completed.stdout.decode("utf-8").splitlines()
        self.stderr = completed.stderr.decode("utf-8").splitlines()
        self.seconds = seconds

    @property
    def messages(self):
        """The NSLog messages; any other line on standard error is an error of the test."""
        found = []
        for line in self.stderr:
            match = NSLOG_LINE.match(line)
            if not match:
                raise AssertionError("not an NSLog line on standard error: %r" % line)
            found.append(match.group(1))
        return found

    @property
    def calls(self):
        return self.read("calls.log", "").splitlines()

    def read(self, relative, missing=None):
        path = os.path.join(self.folder, relative)
        if not os.path.exists(path):
            return missing
        with open(path, encoding="utf-8") as file:
            return file.read()


def run_tool(tool, arguments, environment=None, folder=None, timeout=60):
    """Runs the tool with VLN_MACOS_DIR set to `folder` (a new one by default)."""
    if folder is None:
        folder = tempfile.mkdtemp(prefix="vln-macos-")
        atexit.register(shutil.rmtree, folder, True)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "LANG": "C.UTF-8",
           "VLN_MACOS_DIR": folder}
    env.update(environment or {})
    started = time.monotonic()
    completed = subprocess.run([os.path.join(BIN, tool)] + list(arguments), env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return Run(folder, completed, time.monotonic() - started)

"""Captures the lines that Kestrine.Trace objects send to the default mailslot
"Kestrine.Trace" of the build's Wine prefix, through the rig's mailslot-reader.

    with TraceCapture(reader_exe) as trace:
        ... run a script ...
        lines = trace.collect()   # the messages since the last collect, time stamps cut off

Lines are decoded byte for byte (latin-1): a byte 0x80 to 0xFF is the character of
the same number. `collect` sends a closing line of its own through a Trace object and
waits for it, so it returns every line sent before it, in order. The reader is ended
by its process id.
"""
import os
import re
import subprocess
import tempfile
import threading
import uuid

from wine_prefix import windows_path, wine_run_path

STAMP = re.compile(r"^\d{4}-\d\d-\d\d [ 12]\d:\d\d:\d\d\.\d{3} ")


class TraceCapture:
    def __init__(self, reader_exe, name="Kestrine.Trace"):
        self.reader_exe = reader_exe
        self.name = name
        self._lines = []
        self._cond = threading.Condition()
        self._reader = None
        self._scratch = None

    def __enter__(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="vln-trace-")
        self._reader = subprocess.Popen([wine_run_path(), self.reader_exe, self.name, "0", "3600000"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        started = self._reader.stderr.readline().decode(errors="replace")
        if "listening on" not in started:
            self.__exit__()
            raise RuntimeError(f"the mailslot reader did not start: {started.strip()}")
        threading.Thread(target=self._pump, daemon=True).start()
        # Read to its end, so that no writer to it ever waits on a full pipe.
        threading.Thread(target=self._reader.stderr.read, daemon=True).start()
        return self

    def __exit__(self, *exc):
        if self._reader and self._reader.poll() is None:
            self._reader.kill()
            self._reader.wait(timeout=10)
        if self._scratch:
            self._scratch.cleanup()
        return False

    def _pump(self):
        for raw in self._reader.stdout:
            text = raw.decode("latin-1").rstrip("\r\n")  # byte for byte
            with self._cond:
                self._lines.append(text)
                self._cond.notify_all()

    def wait_for(self, line, count=1, timeout=30):
        """Whether `line` arrived `count` times since the last collect within `timeout`
        seconds; the lines stay for the next collect."""
        with self._cond:
            return self._cond.wait_for(
                lambda: sum(STAMP.sub("", taken, count=1) == line for taken in self._lines) >= count, timeout)

    def collect(self, timeout=30):
        """Every message sent since the last call, without time stamps."""
        marker = f"vln-trace-mark-{uuid.uuid4().hex}"
        script = os.path.join(self._scratch.name, "mark.vbs")
        with open(script, "w", encoding="ascii", newline="\r\n") as f:
            f.write(f'CreateObject("Kestrine.Trace").Write "{marker}"\n')
        # Its output is not needed: no pipe whose end to wait for.
        subprocess.run([wine_run_path(), "cscript", "//nologo", windows_path(script)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with self._cond:
            if not self._cond.wait_for(lambda: any(marker in line for line in self._lines), timeout):
                raise RuntimeError("the trace's closing line did not arrive")
            end = next(i for i, line in enumerate(self._lines) if marker in line)
            taken, self._lines = self._lines[:end], self._lines[end + 1:]
        return [STAMP.sub("", line, count=1) for line in taken]

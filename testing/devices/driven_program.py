"""A Windows program of the rig under the build's Wine that takes commands on its standard
input and reports on its standard output, one line each (the QI service stand-in,
card-threads). It says `first` when it is ready; "quit" ends it, or its process id does.
A subclass takes each later report in `on_report(line)`, on a thread of its own."""
import subprocess
import threading

from wine_prefix import wine_run_path


class DrivenProgram:
    def __init__(self, command, first):
        self.command = [wine_run_path()] + list(command)
        self.first = first
        self._process = None

    def __enter__(self):
        self._process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
        first = self._process.stdout.readline().decode(errors="replace").strip()
        if first != self.first:
            error = self._process.stderr.read().decode(errors="replace")
            self.__exit__()
            raise RuntimeError(f"{self.command[1]} did not start: {first} {error}")
        threading.Thread(target=self._pump, daemon=True).start()
        return self

    def __exit__(self, *exc):
        if self._process and self._process.poll() is None:
            try:
                self.command_line("quit")
                self._process.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait(timeout=10)
        return False

    def running(self):
        return self._process.poll() is None

    def command_line(self, line):
        self._process.stdin.write((line + "\n").encode("latin-1"))
        self._process.stdin.flush()

    def _pump(self):
        for raw in self._process.stdout:
            self.on_report(raw.decode("latin-1").rstrip("\r\n"))

    def on_report(self, line):
        raise NotImplementedError

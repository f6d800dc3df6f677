"""The rig's card-threads.exe under the build's Wine: debits through several driver
objects of one process at once, each on a thread of its own.

    with CardThreads(rig.tool("card-threads.exe"), "kxCard.QI") as tills:
        tills.debit("a", 1)
        tills.result("a")        # 1.0 once that Debit returned (None: not within the time-out)
        tills.value()            # the Value of the object created at the start
"""
import subprocess
import threading

from wine_prefix import wine_run_path


class CardThreads:
    def __init__(self, exe, prog_id):
        self.command = [wine_run_path(), exe, prog_id]
        self._reports = []
        self._cond = threading.Condition()
        self._process = None

    def __enter__(self):
        self._process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
        first = self._process.stdout.readline().decode(errors="replace").strip()
        if first != "created":
            error = self._process.stderr.read().decode(errors="replace")
            self.__exit__()
            raise RuntimeError(f"card-threads did not start: {first} {error}")
        threading.Thread(target=self._pump, daemon=True).start()
        return self

    def __exit__(self, *exc):
        if self._process and self._process.poll() is None:
            try:
                self._command("quit")
                self._process.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait(timeout=10)
        return False

    def _command(self, line):
        self._process.stdin.write((line + "\n").encode("ascii"))
        self._process.stdin.flush()

    def _pump(self):
        for raw in self._process.stdout:
            with self._cond:
                self._reports.append(raw.decode(errors="replace").split())
                self._cond.notify_all()

    def _report(self, kind, name=None, timeout=30):
        def found():
            return next((r for r in self._reports if r[0] in kind and (name is None or r[1] == name)), None)
        with self._cond:
            self._cond.wait_for(lambda: found() is not None, timeout)
            report = found()
            if report is not None:
                self._reports.remove(report)
            return report

    def debit(self, name, amount):
        """Starts Debit(amount) on a thread of its own; `name` stands for it."""
        self._command(f"debit {name} {amount}")

    def result(self, name, timeout=30):
        """What the Debit `name` answered ("failed HRESULT" when it failed), None while it
        has not returned within `timeout` seconds."""
        report = self._report(("debited", "failed"), name, timeout)
        if report is None:
            return None
        return float(report[2]) if report[0] == "debited" else "failed " + report[2]

    def value(self, timeout=30):
        self._command("value")
        report = self._report(("value",), None, timeout)
        return None if report is None else float(report[1])

"""The rig's card-threads.exe under the build's Wine: debits through several driver
objects of one process at once, each on a thread of its own.

    with CardThreads(rig.tool("card-threads.exe"), "kxCard.QI") as tills:
        tills.debit("a", 1)
        tills.result("a")        # 1.0 once that Debit returned (None: not within the time-out)
        tills.value()            # the Value of the object created at the start
"""
import threading

from driven_program import DrivenProgram


class CardThreads(DrivenProgram):
    def __init__(self, exe, prog_id):
        super().__init__([exe, prog_id], "created")
        self._reports = []
        self._cond = threading.Condition()

    def on_report(self, line):
        with self._cond:
            self._reports.append(line.split())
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
        self.command_line(f"debit {name} {amount}")

    def result(self, name, timeout=30):
        """What the Debit `name` answered ("failed HRESULT" when it failed), None while it
        has not returned within `timeout` seconds."""
        report = self._report(("debited", "failed"), name, timeout)
        if report is None:
            return None
        return float(report[2]) if report[0] == "debited" else "failed " + report[2]

    def value(self, timeout=30):
        self.command_line("value")
        report = self._report(("value",), None, timeout)
        return None if report is None else float(report[1])

"""The QI service stand-in (the rig's qi-pipe-service.exe) under the build's Wine, driven
from Python: it owns the pipe "\\\\.\\Pipe\\commapp", and a test says what it sends and how it
answers what it receives.

    with QiService(rig.tool("qi-pipe-service.exe")) as service:
        service.send("INSERTED\\nBALANCE=500\\n")      # queued until a client connects
        service.answer("PRICE=", "SUCCESS\\n")          # each message beginning so is answered
        ... run a script ...
        service.received()                             # ["PRICE=250\\n"]

`hold()` leaves what the client writes unread, and the client inside its write, until
`release()`: a test knows then where the client stands (`waiting()` tells what it is
writing).

The program is ended through its standard input, or by its process id.
"""
import threading
import time

from driven_program import DrivenProgram


def _escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append("\n" if text[i + 1] == "n" else text[i + 1])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class QiService(DrivenProgram):
    def __init__(self, exe):
        super().__init__([exe], "listening")
        self.events = []  # (monotonic time, "connected" | "disconnected" | "waiting" | "received", text)
        self._answers = []  # [prefix, reply, times left (None: always), delay in seconds]
        self._cond = threading.Condition()

    def on_report(self, line):
        kind, _, text = line.partition(" ")
        text = _unescape(text)
        with self._cond:
            self.events.append((time.monotonic(), kind, text))
            self._cond.notify_all()
            replies = []
            if kind == "received":
                for rule in self._answers:
                    if text.startswith(rule[0]) and rule[2] != 0:
                        replies.append((rule[1], rule[3]))
                        if rule[2] is not None:
                            rule[2] -= 1
        for reply, delay in replies:
            act = reply if callable(reply) else (lambda text=reply: self.send(text))
            if delay:
                threading.Timer(delay, act).start()
            else:
                act()

    def send(self, text):
        """One message to the client (queued until one is connected)."""
        if self.running():
            self.command_line("send " + _escape(text))

    def answer(self, prefix, reply, times=None, delay=0):
        """Answers each received message that begins with `prefix` with `reply` (at most
        `times` times, `delay` seconds after it arrived); a callable `reply` (such as
        `disconnect`) is called instead."""
        with self._cond:
            self._answers.append([prefix, reply, times, delay])

    def disconnect(self):
        self.command_line("disconnect")

    def hold(self):
        """Reads nothing more from the client until `release`."""
        self.command_line("hold")

    def release(self):
        self.command_line("release")

    def waiting(self, timeout=10):
        """The message that the client is writing while held (None when none came within
        `timeout` seconds)."""
        with self._cond:
            self._cond.wait_for(lambda: any(k == "waiting" for _, k, _ in self.events), timeout)
            held = [text for _, kind, text in self.events if kind == "waiting"]
        return held[-1] if held else None

    def received(self):
        with self._cond:
            return [text for _, kind, text in self.events if kind == "received"]

    def wait_for(self, kind, timeout=10):
        with self._cond:
            return self._cond.wait_for(lambda: any(k == kind for _, k, _ in self.events), timeout)

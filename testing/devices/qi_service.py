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
import subprocess
import threading
import time

from wine_prefix import wine_run_path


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


class QiService:
    def __init__(self, exe):
        self.exe = exe
        self.events = []  # (monotonic time, "connected" | "disconnected" | "received", text)
        self._answers = []  # [prefix, reply, times left (None: always), delay in seconds]
        self._cond = threading.Condition()
        self._process = None

    def __enter__(self):
        self._process = subprocess.Popen([wine_run_path(), self.exe], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = self._process.stdout.readline().decode(errors="replace").strip()
        if first != "listening":
            error = self._process.stderr.read().decode(errors="replace")
            self.__exit__()
            raise RuntimeError(f"the QI service stand-in did not start: {first} {error}")
        threading.Thread(target=self._pump, daemon=True).start()
        return self

    def __exit__(self, *exc):
        if self._process and self._process.poll() is None:
            try:
                self._command("quit")
                self._process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait(timeout=10)
        return False

    def _command(self, line):
        self._process.stdin.write((line + "\n").encode("latin-1"))
        self._process.stdin.flush()

    def _pump(self):
        for raw in self._process.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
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
        if self._process.poll() is None:
            self._command("send " + _escape(text))

    def answer(self, prefix, reply, times=None, delay=0):
        """Answers each received message that begins with `prefix` with `reply` (at most
        `times` times, `delay` seconds after it arrived); a callable `reply` (such as
        `disconnect`) is called instead."""
        with self._cond:
            self._answers.append([prefix, reply, times, delay])

    def disconnect(self):
        self._command("disconnect")

    def hold(self):
        """Reads nothing more from the client until `release`."""
        self._command("hold")

    def release(self):
        self._command("release")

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

"""A stand-in SMTP server for tests: the server side of a plain SMTP dialogue on port 25
of several loopback addresses, one behaviour per address, recording what it received.

Each session's received bytes are written, when the client has gone, to the file
"<transcripts>/<mode>.txt" (replaced whole, so a reader sees a finished session only),
and appended to "<transcripts>/<mode>.sessions" (every session of the run, in the order
they ended: what a test reads to see that a refused message reached no server).
Modes, by address (SMTP_MODES):

  127.0.0.1  normal         220 greeting, 250 to HELO, MAIL and RCPT, 354 to DATA, 250
                            after the message; a recipient containing "refused" gets 550
  127.0.0.2  refusedata     as normal, but 554 to DATA
  127.0.0.3  refusemessage  as normal, but 554 after the message
  127.0.0.4  split          a three-line greeting and every reply written in pieces with
                            pauses between them (354 in two lines)
  127.0.0.5  silent         accepts the connection and never writes a byte
  127.0.0.6  refusegreeting 554 as the greeting
  127.0.0.7  refusehelo     as normal, but 501 to HELO
  127.0.0.8  refusemail     as normal, but 550 to MAIL FROM
  127.0.0.9  data250        as normal, but 250 to DATA (a reply that asks for no data)
  127.0.0.10 noread         as normal up to the 354 to DATA, then reads nothing more (for
                            up to 150 s), so that a client sending a large message blocks
  127.0.0.11 trickle        writes its greeting one byte a second (for up to 150 s), so
                            that no single receive waits long while the reply never ends
  127.0.0.12 slowread       as normal up to the 354 to DATA, then reads 16 KiB every
                            quarter second (for up to 150 s), so that every send of a large
                            message gets through in time while the whole takes many minutes
  127.0.0.13 slowrcpt       as normal, but writes each RCPT reply one byte a second (26 s
                            a reply), so that every reply is whole long before a deadline
                            of its own while a few recipients take minutes
  127.0.0.14 nosyn          no server: a listener whose backlog its own connection fills,
                            so that the system drops a client's SYNs unanswered

In every mode a client that writes while a reply is still being written is answered 503
from then on: so a client that reads only the first piece of a reply is caught.
"""
import os
import select
import socket
import threading
import time

from listener import ThreadedListener

SMTP_PORT = 25
SMTP_MODES = {
    "normal": "127.0.0.1",
    "refusedata": "127.0.0.2",
    "refusemessage": "127.0.0.3",
    "split": "127.0.0.4",
    "silent": "127.0.0.5",
    "refusegreeting": "127.0.0.6",
    "refusehelo": "127.0.0.7",
    "refusemail": "127.0.0.8",
    "data250": "127.0.0.9",
    "noread": "127.0.0.10",
    "trickle": "127.0.0.11",
    "slowread": "127.0.0.12",
    "slowrcpt": "127.0.0.13",
    "nosyn": "127.0.0.14",
}
NOREAD_HOLD = 150
TRICKLE_GREETING = "220 " + "slow " * 30 + "greeting"
TRICKLE_PAUSE = 1.0
SLOWREAD_PIECE = 16 * 1024
SLOWREAD_PAUSE = 0.25
SLOWRCPT_REPLY = "250 recipient accepted ok\r\n"
# The first word of a command and the reply a mode gives it in place of the usual one.
REFUSALS = {
    ("refusehelo", "HELO"): "501 HELO refused",
    ("refusemail", "MAIL"): "550 sender refused",
    ("refusedata", "DATA"): "554 no data accepted",
    ("data250", "DATA"): "250 DATA taken as a command",
}
PAUSE = 0.15


class SmtpSink(ThreadedListener):
    def __init__(self, mode, transcripts):
        super().__init__((SMTP_MODES[mode], SMTP_PORT))
        self.mode = mode
        self.transcripts = transcripts
        self.sessions_lock = threading.Lock()
        self.start()

    def serve(self, raw):
        session = _Session(raw, self.mode, lambda: self.stopping)
        try:
            session.run()
        except OSError:
            pass
        finally:
            raw.close()
            path = os.path.join(self.transcripts, self.mode + ".txt")
            part = f"{path}.{threading.get_ident()}.part"
            try:
                with open(part, "wb") as f:
                    f.write(bytes(session.received))
                os.replace(part, path)
                with self.sessions_lock, open(os.path.join(self.transcripts, self.mode + ".sessions"), "ab") as f:
                    f.write(bytes(session.received))
            except OSError:
                if not self.stopping:  # else the folder went with the run
                    raise


class _Session:
    def __init__(self, raw, mode, stopping):
        self.raw = raw
        self.mode = mode
        self.stopping = stopping
        self.received = bytearray()
        self.pending = bytearray()
        self.early = False

    def run(self):
        if self.mode == "silent":
            while self.fill():
                pass
            return
        if self.mode == "trickle":
            self.trickle(TRICKLE_GREETING + "\r\n")
            return
        if self.mode == "split":
            self.reply(["220-sink.test greets you", "220-second line of the greeting", "220 ready"])
        elif self.mode == "refusegreeting":
            self.reply(["554 no service here"])
        else:
            self.reply(["220 sink.test ready"])
        while True:
            line = self.read_line()
            if line is None:
                return
            command = line.upper()
            if command.startswith("QUIT"):
                self.reply(["221 bye"])
                return
            refusal = REFUSALS.get((self.mode, command[:4]))
            if refusal:
                self.reply([refusal])
            elif command.startswith("DATA"):
                self.reply(["354-go ahead", "354 end with <CRLF>.<CRLF>"] if self.mode == "split"
                           else ["354 end with <CRLF>.<CRLF>"])
                if self.mode == "noread":
                    self.hold()
                    return
                if self.mode == "slowread":
                    self.read_slowly()
                    return
                if not self.read_message():
                    return
                self.reply(["554 message refused"] if self.mode == "refusemessage" else ["250 queued"])
            elif command.startswith("RCPT") and self.mode == "slowrcpt":
                self.write_slowly(SLOWRCPT_REPLY)
            elif command.startswith("RCPT") and "refused" in line:
                self.reply(["550 no such user"])
            else:
                self.reply(["250 ok"])

    def reply(self, lines):
        if self.early:
            lines = ["503 command sent before the reply ended"]
        data = "".join(line + "\r\n" for line in lines).encode("ascii")
        if self.mode != "split":
            self.raw.sendall(data)
            return
        cut = 2
        pieces = [data[:cut]] + [piece + b"\n" for piece in data[cut:].split(b"\n") if piece]
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(PAUSE)
            if select.select([self.raw], [], [], 0)[0]:
                self.early = True
            self.raw.sendall(piece)

    def hold(self):
        """Reads nothing for a while: the client's sends fill the buffers and then block."""
        self.raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deadline = time.monotonic() + NOREAD_HOLD
        while not self.stopping() and time.monotonic() < deadline:
            time.sleep(0.2)

    def trickle(self, text):
        """Writes the text a byte at a time, recording what the client sends meanwhile,
        until the client goes or the hold ends."""
        deadline = time.monotonic() + NOREAD_HOLD
        for byte in text.encode("ascii"):
            if self.stopping() or time.monotonic() >= deadline:
                return
            self.raw.sendall(bytes([byte]))
            if select.select([self.raw], [], [], TRICKLE_PAUSE)[0] and not self.fill():
                return
        while not self.stopping() and time.monotonic() < deadline:
            if select.select([self.raw], [], [], 0.2)[0] and not self.fill():
                return

    def write_slowly(self, text):
        """Writes the text a byte at a time, until the client goes or the run stops."""
        for i, byte in enumerate(text.encode("ascii")):
            if i:
                time.sleep(TRICKLE_PAUSE)
            if self.stopping():
                return
            self.raw.sendall(bytes([byte]))

    def read_slowly(self):
        """Takes the message at a fixed slow rate (not recorded) until the client goes."""
        self.raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deadline = time.monotonic() + NOREAD_HOLD
        while not self.stopping() and time.monotonic() < deadline:
            if select.select([self.raw], [], [], SLOWREAD_PAUSE)[0]:
                if not self.raw.recv(SLOWREAD_PIECE):
                    return
                time.sleep(SLOWREAD_PAUSE)

    def fill(self):
        chunk = self.raw.recv(65536)
        if not chunk:
            return False
        self.received += chunk
        self.pending += chunk
        return True

    def read_line(self):
        while b"\r\n" not in self.pending:
            if not self.fill():
                return None
        line, _, rest = bytes(self.pending).partition(b"\r\n")
        self.pending = bytearray(rest)
        return line.decode("latin-1")

    def read_message(self):
        searched = 0  # the end-of-data line cannot start before this
        while True:
            end = self.pending.find(b"\r\n.\r\n", searched)
            if end >= 0:
                del self.pending[:end + 5]
                return True
            searched = max(0, len(self.pending) - 4)
            if not self.fill():
                return False


class SynDropper:
    """Listens with a backlog of none and fills it with a connection of its own, never
    accepted: the system then drops every further SYN, as a filtering firewall does."""

    def __init__(self, address):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, SMTP_PORT))
        self.listener.listen(0)
        self.filler = socket.create_connection((address, SMTP_PORT), timeout=5)

    def stop(self):
        self.filler.close()
        self.listener.close()


def start_sinks(transcripts):
    """Starts one sink per mode; answers them (to be stopped) and their addresses."""
    try:
        sinks = [SynDropper(address) if mode == "nosyn" else SmtpSink(mode, transcripts)
                 for mode, address in SMTP_MODES.items()]
    except PermissionError:
        raise SystemExit("smtp_sink: listening on port 25 needs root (or a lower "
                         "net.ipv4.ip_unprivileged_port_start)")
    except OSError as e:
        raise SystemExit(f"smtp_sink: cannot listen on port 25 of the loopback addresses: {e}")
    return sinks, {f"smtp_{mode}": address for mode, address in SMTP_MODES.items()}

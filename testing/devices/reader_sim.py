#!/usr/bin/env python3
"""Card-reader simulators on the device end of a serial line (standard library only).

Each simulator reads the bytes that the driver sends, records every one of them, cuts
them into the reader's frames, checks each frame's envelope exactly (start byte, unit
address, end byte, 16-bit sum and XOR) and answers it from its command table. A frame
with a wrong envelope, another unit's address or an unknown command gets no answer.
Misbehaviour is scripted per command: the next answers of a command can be held back,
cut short, corrupted, delayed or split by a pause, e.g.

    reader.misbehave("read", Silent(), Short(5), Gap(3, 300), Cut(4))

and the next frames of a command can be lost on their way (`Unheard`): the reader
neither acts on them nor answers. A `Silent` reader acts on the frame (a debit takes
the money) and sends no answer.

With `baud` set, the line is slow like a real one: a request counts as arrived only
when its bytes would have crossed the line, and an answer as sent only when its own
bytes would have (10 bits per byte).

Run as a program it serves one reader until interrupted (the pay-station demo):

    reader_sim.py act350 --line /dev/pts/N [--unit 1] [--balance 5.00] [--baud 9600]
"""
import argparse
import os
import select
import signal
import sys
import threading
import time
import tty

STX, ETX = 0x02, 0x03


def sum_xor_trailer(frame):
    """The frame followed by its 16-bit sum (high byte first) of every byte so far and
    the XOR of every byte after the start byte, the sum's two bytes included."""
    total = sum(frame) & 0xFFFF
    frame = bytes(frame) + bytes([total >> 8, total & 0xFF])
    check = 0
    for b in frame[1:]:
        check ^= b
    return frame + bytes([check])


def envelope(unit, body):
    return sum_xor_trailer(bytes([STX, (unit >> 8) & 0xFF, unit & 0xFF]) + bytes(body) + bytes([ETX]))


def be24(value):
    return bytes([(value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF])


# Scripted misbehaviour of one answer.
class Silent:
    """No answer at all; the reader still did what the frame asked."""


class Unheard:
    """The frame never reached the reader: it does nothing and answers nothing."""


class Short:
    """Only the first `length` bytes of the answer."""
    def __init__(self, length):
        self.length = length


class Corrupt:
    """The answer with bytes replaced: {offset: byte}."""
    def __init__(self, changes):
        self.changes = changes


class Raw:
    """These bytes instead of the answer."""
    def __init__(self, data):
        self.data = bytes(data)


class Delay:
    """The answer after a pause of `ms`."""
    def __init__(self, ms):
        self.ms = ms


class Gap:
    """The answer's first `after` bytes, a pause of `ms`, then the rest."""
    def __init__(self, after, ms):
        self.after, self.ms = after, ms


class Cut(Gap):
    """The answer cut where a driver's read ends: its first `after` bytes, then a pause
    longer than the 100 ms a read waits for a next byte, then the rest."""
    PAUSE_MS = 300

    def __init__(self, after):
        super().__init__(after, self.PAUSE_MS)


class LineDevice(threading.Thread):
    """The device end of a line: records what arrives and answers through `answer`."""

    def __init__(self, path, baud=None):
        super().__init__(daemon=True)
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.baud = baud
        self.received = bytearray()  # every byte the driver sent, in order
        self.frames = []             # (command name, frame bytes) of every well-formed frame
        self.arrivals = []           # (time.monotonic() when it was complete, command name), per frame
        self.rejected = []           # bytes that formed no valid frame
        self.exchanges = []          # (command, frame, answer bytes sent; b"" for none)
        self.events = []             # (time, text): what the device did, for the benchmark
        self.lock = threading.RLock()
        self._pending = bytearray()
        self._faults = {}
        self._after = {}
        self._stopping = threading.Event()
        self._line_free = 0.0
        self._first_byte = None

    # -- driving --------------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        self._stopping.set()
        if self.is_alive():
            self.join(timeout=5)
        os.close(self.fd)

    def misbehave(self, command, *faults):
        """The next answers to `command` take these faults, one each, in order."""
        with self.lock:
            self._faults.setdefault(command, []).extend(faults)

    def after(self, command, *actions):
        """After the next answers to `command`, run these actions (None: nothing), one
        each, in order; e.g. a card swapped for another once a write was answered."""
        with self.lock:
            self._after.setdefault(command, []).extend(actions)

    def commands(self):
        with self.lock:
            return [name for name, _ in self.frames]

    def pauses(self):
        """(command, next command, seconds between their arrivals) for each pair of
        successive frames: the waits a driver made between its frames."""
        with self.lock:
            timed = list(self.arrivals)
        return [(a, b, t1 - t0) for (t0, a), (t1, b) in zip(timed, timed[1:])]

    def frame_hex(self, command=None):
        with self.lock:
            return [frame.hex(" ") for name, frame in self.frames if command in (None, name)]

    # -- the loop -------------------------------------------------------------
    def run(self):
        while not self._stopping.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                break
            now = time.monotonic()
            with self.lock:
                if self._first_byte is None:
                    self._first_byte = now
                self.received += data
                self._pending += data
                self._arrived(now, len(data))
            self._serve()

    def _arrived(self, now, count):
        if self.baud:
            self._line_free = max(self._line_free, now) + count * 10.0 / self.baud

    def _serve(self):
        while True:
            with self.lock:
                taken = self._take_frame()
            if taken is None:
                return
            name, frame = taken
            if self._lost(name):
                self._note(f"{name}: unheard")
                with self.lock:
                    self.exchanges.append((name, frame, b""))
                continue
            answer = self.answer(name, frame)
            sent = self._send(name, answer) if answer is not None else b""
            with self.lock:
                self.exchanges.append((name, frame, sent))
                actions = self._after.get(name)
                action = actions.pop(0) if actions else None
            if action:
                action()

    def _take_frame(self):
        """The next complete frame as (command, bytes), or None while one is incomplete."""
        while self._pending:
            if not self.starts_frame(self._pending[0]):
                self.rejected.append(bytes(self._pending[:1]))
                del self._pending[:1]
                continue
            length = self.frame_length(self._pending)
            if length is None or len(self._pending) < length:
                return None
            frame = bytes(self._pending[:length])
            del self._pending[:length]
            name = self.check(frame)
            if name is None:
                self.rejected.append(frame)
                continue
            self.frames.append((name, frame))
            self.arrivals.append((time.monotonic(), name))
            return name, frame
        return None

    def _lost(self, command):
        """Whether the next fault of `command` is Unheard (and takes it)."""
        with self.lock:
            faults = self._faults.get(command)
            if faults and isinstance(faults[0], Unheard):
                faults.pop(0)
                return True
        return False

    def _send(self, command, answer):
        with self.lock:
            faults = self._faults.get(command)
            fault = faults.pop(0) if faults else None
        if isinstance(fault, Silent):
            self._note(f"{command}: silent")
            return b""
        if isinstance(fault, Raw):
            answer = fault.data
        elif isinstance(fault, Short):
            answer = answer[:fault.length]
        elif isinstance(fault, Corrupt):
            changed = bytearray(answer)
            for offset, value in fault.changes.items():
                changed[offset] = value
            answer = bytes(changed)
        if isinstance(fault, Delay):
            time.sleep(fault.ms / 1000.0)
        if isinstance(fault, Gap):
            self._write(answer[:fault.after])
            time.sleep(fault.ms / 1000.0)
            self._write(answer[fault.after:])
        else:
            self._write(answer)
        self._note(f"{command}: answered {len(answer)} bytes")
        return answer

    def _write(self, data):
        if self.baud and data:
            with self.lock:
                done = max(self._line_free, time.monotonic()) + len(data) * 10.0 / self.baud
                self._line_free = done
            delay = done - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        if data:
            os.write(self.fd, data)

    def _note(self, text):
        with self.lock:
            self.events.append((time.monotonic(), text))

    # -- per reader -----------------------------------------------------------
    def starts_frame(self, byte):
        """Whether a frame can begin with this byte; others are dropped as rejected."""
        return byte == STX

    def frame_length(self, pending):
        raise NotImplementedError

    def check(self, frame):
        """The command name of a well-formed frame, else None."""
        raise NotImplementedError

    def answer(self, command, frame):
        """The answer bytes, or None for no answer."""
        raise NotImplementedError


class AddressedReader(LineDevice):
    """The envelope that ACT350 and ZEL1 share: STX, unit address (2 bytes), command and
    data, ETX, 16-bit sum, XOR."""

    COMMANDS = {}  # command bytes -> (name, data bytes after them)

    def __init__(self, path, unit=1, baud=None):
        super().__init__(path, baud)
        self.unit = unit
        self.card_in = True

    def _command(self, pending):
        for code, (name, extra) in self.COMMANDS.items():
            if bytes(pending[3:3 + len(code)]) == code:
                return code, name, extra
        return None

    def frame_length(self, pending):
        if len(pending) < 3 + max(len(code) for code in self.COMMANDS):
            # A shorter unknown command still has to end somewhere: wait for more.
            return None
        found = self._command(pending)
        if found is None:
            return len(pending)  # not a command of this reader: dropped as rejected
        code, _, extra = found
        return 3 + len(code) + extra + 4

    def check(self, frame):
        found = self._command(frame)
        if found is None or len(frame) < 8:
            return None
        code, name, extra = found
        body_end = 3 + len(code) + extra
        if frame[body_end] != ETX or sum_xor_trailer(frame[:body_end + 1]) != frame:
            return None
        if (frame[1] << 8 | frame[2]) != self.unit:
            return None
        return name

    def reply(self, body):
        return envelope(self.unit, body)


class Act350Reader(AddressedReader):
    """An ACT350 reader with one card. A money card holds thousandths, a unit card a
    count of units; a write takes effect at once, the commit confirms it."""

    COMMANDS = {
        b"\x01": ("status", 0),
        b"\x21": ("read", 0),
        b"\x22": ("write", 9),
        b"\x20": ("eject", 0),
        b"\x23": ("commit", 0),
    }
    READY = 0x28  # card in (0x20) and ready (0x08)

    def __init__(self, path, unit=1, value=0, unit_card=False, baud=None):
        super().__init__(path, unit, baud)
        self.ready_status = self.READY  # the status byte while a card is in
        self.value = value
        self.unit_card = unit_card
        self.write_status = 0x16
        self.commit_status = 0x00
        self.writes = []  # the values written, in order

    def answer(self, command, frame):
        with self.lock:
            if command == "status":
                return self.reply([self.ready_status if self.card_in else 0x00])
            if not self.card_in:
                return self.reply([0x17])
            if command == "read":
                mode = 0x01 if self.unit_card else 0x00
                return self.reply(bytes([mode, 0, 0, 0, 0]) + be24(self.value))
            if command == "write":
                written = int.from_bytes(frame[9:12], "big")
                self.writes.append(written)
                if self.write_status in (0x16, 0x00):
                    self.value = written
                return self.reply([self.write_status])
            if command == "eject":
                self.card_in = False
                return self.reply([0x00])
            if command == "commit":
                return self.reply([self.commit_status])
        return None


class Zel1Reader(AddressedReader):
    """A ZEL1 reader with one money card holding cents. Status bit 0x01 means busy or no
    card; after a write the reader stays busy for `busy_polls` status answers."""

    COMMANDS = {
        b"\x01\x01": ("status", 0),
        b"\x01\x20": ("select", 0),
        b"\x01\x21": ("read", 0),
        b"\x04\x22": ("write", 3),
    }

    def __init__(self, path, unit=1, cents=0, baud=None):
        super().__init__(path, unit, baud)
        self.cents = cents
        self.card_type = 0x00   # read status: 0x00 sets the driver's card type flag
        self.busy_polls = 0     # status answers with bit 0x01 set after a write
        self.never_ready = False
        self.ready_status = 0x00  # status when not busy; 0x04 tells a reader that is done
        self.busy_after_write = 2
        self.write_status = 0x00  # 0x17 refuses the write: the card keeps its balance
        self.writes = []

    def answer(self, command, frame):
        with self.lock:
            if command == "status":
                busy = self.never_ready or not self.card_in or self.busy_polls > 0
                if self.busy_polls > 0:
                    self.busy_polls -= 1
                return self.reply([0x01, 0x01 if busy else self.ready_status])
            if command == "select":
                return self.reply([0x20, 0x16 if self.card_in else 0x17])
            if command == "read":
                if not self.card_in:
                    return self.reply([0x21, 0x17, 0, 0, 0, 0, 0, 0, 0])
                return self.reply(bytes([0x21, self.card_type, 0, 0, 0, 0]) + be24(self.cents))
            if command == "write":
                written = int.from_bytes(frame[5:8], "big")
                self.writes.append(written)
                if self.write_status != 0x17:
                    self.cents = written
                    self.busy_polls = self.busy_after_write
                return self.reply([0x22, self.write_status])
        return None


class ScriptedLine(LineDevice):
    """A plain line for port tests: when the bytes received so far end with a key of
    `table`, that entry's answer goes out: a list of (pause in ms, bytes) pieces. With
    `echo` every byte that matches no key is sent back once `echo` bytes are in."""

    def __init__(self, path, table=None, echo=None, baud=None):
        super().__init__(path, baud)
        self.table = {bytes(k): v for k, v in (table or {}).items()}
        self.echo = echo

    def frame_length(self, pending):
        return len(pending)  # no frames here: `_take_frame` below matches the table instead

    def _take_frame(self):
        for key in self.table:
            if self._pending.endswith(key):
                del self._pending[:]
                self.frames.append(("request", key))
                return "request", key
        if self.echo is not None and len(self._pending) >= self.echo:
            data = bytes(self._pending)
            del self._pending[:]
            self.frames.append(("echo", data))
            return "echo", data
        return None

    def _send(self, command, answer):
        for pause_ms, data in answer:
            time.sleep(pause_ms / 1000.0)
            self._write(bytes(data))
        return b"".join(bytes(data) for _, data in answer)

    def answer(self, command, frame):
        return [(0, frame)] if command == "echo" else self.table[frame]


def main():
    parser = argparse.ArgumentParser(description="Serves one card reader on a serial line until interrupted.")
    parser.add_argument("reader", choices=["act350", "zel1"])
    parser.add_argument("--line", required=True, help="the device end of the line, e.g. /dev/pts/7")
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--balance", default="5.00", help="the card's balance in currency units")
    parser.add_argument("--baud", type=int, default=None)
    args = parser.parse_args()
    cents = round(float(args.balance) * 100)
    if args.reader == "act350":
        reader = Act350Reader(args.line, unit=args.unit, value=cents * 10, baud=args.baud)
        balance = lambda: reader.value / 1000.0  # noqa: E731
    else:
        reader = Zel1Reader(args.line, unit=args.unit, cents=cents, baud=args.baud)
        balance = lambda: reader.cents / 100.0  # noqa: E731
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print(f"{args.reader} unit {args.unit} on {args.line}, card balance {balance():.2f}", flush=True)
    seen = 0
    with reader:
        while not stop.wait(0.1):
            with reader.lock:
                frames = reader.frames[seen:]
                seen = len(reader.frames)
            for name, frame in frames:
                print(f"  {name:7} {frame.hex(' ')}   card balance {balance():.2f}", flush=True)
    print(f"card balance {balance():.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

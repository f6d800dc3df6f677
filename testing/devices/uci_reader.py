"""UCI reader simulator: single ASCII letters, no framing. "X" is answered "K", "Q" with
"E" while a card with units is in ("N" otherwise), and each "B" with "Y" while a unit is
left to take ("N" otherwise)."""
import threading
import time

from reader_sim import LineDevice

COMMANDS = {ord("X"): "reset", ord("Q"): "query", ord("B"): "buy"}


class UciReader(LineDevice):
    def __init__(self, path, units=0, baud=None):
        super().__init__(path, baud)
        self.units = units
        self.taken = 0

    def starts_frame(self, byte):
        return byte in COMMANDS

    def frame_length(self, pending):
        return 1

    def check(self, frame):
        return COMMANDS.get(frame[0])

    def answer(self, command, frame):
        with self.lock:
            if command == "reset":
                return b"K"
            if command == "query":
                return b"E" if self.units > 0 else b"N"
            if self.units > 0:
                self.units -= 1
                self.taken += 1
                return b"Y"
            return b"N"

    def chatter(self, data, times, every_ms):
        """Sends `data` unasked, `times` times `every_ms` apart, from a thread of its own
        (the reader goes on answering meanwhile); answers the thread, to join before the
        line closes."""
        def send():
            for _ in range(times):
                self._write(data)
                time.sleep(every_ms / 1000.0)
        thread = threading.Thread(target=send, daemon=True)
        thread.start()
        return thread

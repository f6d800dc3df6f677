"""Danyl reader simulator: frames of STX, a command letter, the data, ETX and the XOR of
every byte after the STX; every answer is acknowledged by the driver with a lone ACK.

Answers (optionally after a leading ACK): Q and a status byte (0x0C: the card has
value), R and 5 digits of cents, U once the balance is rewritten, "*" for no card.
"""
from reader_sim import LineDevice

STX, ETX, ACK = 0x02, 0x03, 0x06
COMMANDS = {ord("Q"): "status", ord("R"): "balance", ord("U"): "update", ord("E"): "eject"}


def danyl_frame(letter, data=b""):
    body = bytes([ord(letter)]) + bytes(data) + bytes([ETX])
    check = 0
    for b in body:
        check ^= b
    return bytes([STX]) + body + bytes([check])


class DanylReader(LineDevice):
    def __init__(self, path, cents=0, leading_ack=False, baud=None):
        super().__init__(path, baud)
        self.card_in = True
        self.cents = cents
        self.status = 0x0C
        self.leading_ack = leading_ack
        self.updates = []  # the 5 digits of every update frame
        self.refuse_updates = 0  # the next updates answered without rewriting the card

    def after_letter(self):
        """Where an answer can be cut (reader_sim.Cut) after its letter; one more byte is
        after the first digit of a balance."""
        return 2 + (1 if self.leading_ack else 0)

    def starts_frame(self, byte):
        return byte in (STX, ACK)

    def frame_length(self, pending):
        if pending[0] == ACK:
            return 1
        etx = pending.find(bytes([ETX]), 1)
        return None if etx < 0 else (etx + 2 if len(pending) >= etx + 2 else None)

    def check(self, frame):
        if frame == bytes([ACK]):
            return "ack"
        if len(frame) < 4 or frame[-2] != ETX:
            return None
        check = 0
        for b in frame[1:-1]:
            check ^= b
        if check != frame[-1]:
            return None
        return COMMANDS.get(frame[1])

    def reply(self, letter, data=b""):
        return (bytes([ACK]) if self.leading_ack else b"") + danyl_frame(letter, data)

    def answer(self, command, frame):
        with self.lock:
            if command == "ack":
                return None
            if command == "eject":
                self.card_in = False
                return self.reply("E")
            if not self.card_in:
                return self.reply("*")
            if command == "status":
                return self.reply("Q", bytes([self.status]))
            if command == "balance":
                return self.reply("R", b"%05d" % self.cents)
            if command == "update":
                digits = frame[2:7]
                self.updates.append(digits.decode())
                if self.refuse_updates:
                    self.refuse_updates -= 1
                else:
                    self.cents = int(digits)
                return self.reply("U")
        return None

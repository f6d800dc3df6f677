"""XCP reader simulator: frames of STX, 0x00, the command byte, the data length, the data,
ETX and the XOR of every byte from the STX through the ETX.

An accepted answer is STX, the command byte, ACK, the data length, the data, ETX and its
XOR; a refused one has NAK in place of the ACK. A money card (mode "1") counts cents, a
unit card (mode "3") counts units of `unit_cents` each; mode "0" takes no credit. With
`field_width` the reader fills its number fields (unit value, balance) with leading
zeros to that many characters.
"""
from reader_sim import LineDevice

STX, ETX, ACK, NAK = 0x02, 0x03, 0x06, 0x15
COMMANDS = {0xAF: "status", 0xE2: "unit", 0xAD: "mode", 0x80: "balance", 0x83: "debit", 0x84: "credit",
            0xA1: "eject1", 0xAC: "eject2", 0xA2: "start1", 0xA6: "start2"}


def xor(data):
    check = 0
    for b in data:
        check ^= b
    return check


def xcp_frame(command, data=b""):
    body = bytes([STX, 0x00, command, len(data)]) + bytes(data) + bytes([ETX])
    return body + bytes([xor(body)])


class XcpReader(LineDevice):
    # Where an answer can be cut (reader_sim.Cut): after its length byte, after the first
    # character of its data.
    AFTER_LENGTH, AFTER_FIRST_DIGIT = 4, 5

    def __init__(self, path, balance=0, mode="1", unit_cents=1, field_width=0, baud=None):
        super().__init__(path, baud)
        self.card_in = True
        self.balance = balance      # cents, or units on a unit card
        self.mode = mode
        self.unit_cents = unit_cents
        self.field_width = field_width
        self.charges = []           # (command, digits) of every debit and credit

    def frame_length(self, pending):
        if len(pending) < 4:
            return None
        return 4 + pending[3] + 2

    def check(self, frame):
        if frame[1] != 0x00 or frame[-2] != ETX or xor(frame[:-1]) != frame[-1]:
            return None
        return COMMANDS.get(frame[2])

    @staticmethod
    def reply(command, data=b"", accepted=True):
        body = bytes([STX, command, ACK if accepted else NAK, len(data)]) + bytes(data) + bytes([ETX])
        return body + bytes([xor(body)])

    def number(self, value):
        return b"%0*d" % (self.field_width, value)

    def answer(self, command, frame):
        code = frame[2]
        with self.lock:
            if not self.card_in and command not in ("eject1", "eject2"):
                return self.reply(code, accepted=False)
            if command == "unit":
                return self.reply(code, self.number(self.unit_cents))
            if command == "mode":
                return self.reply(code, self.mode.encode())
            if command == "balance":
                return self.reply(code, self.number(self.balance))
            if command in ("debit", "credit"):
                digits = frame[4:4 + frame[3]].decode()
                self.charges.append((command, digits))
                value = int(digits)
                if command == "debit":
                    if value > self.balance:
                        return self.reply(code, accepted=False)
                    self.balance -= value
                else:
                    self.balance += value
                return self.reply(code)
            if command == "eject2":
                self.card_in = False
            return self.reply(code)

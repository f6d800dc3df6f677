"""Debitek and JPC reader simulators: ASCII frames of SOH, "0", a command letter, STX,
the data, ETX and the CRC-16/GENIBUS of all these as four upper-case hex characters.
JPC frames come wrapped in "[" and "]"; both readers answer in the plain form.

The answer's text carries the status character at offset 4, the result code at offsets
4 and 5, the value flag at offset 9 and the balance at offsets 10 to 15 (three integer
digits, three decimals); a smart card's balance at offsets 7 to 12 (four and two).
"""
from reader_sim import LineDevice

SOH, STX, ETX = 0x01, 0x02, 0x03
COMMANDS = {ord("A"): "status", ord("C"): "balance", ord("E"): "debit", ord("D"): "credit", ord("H"): "eject",
            ord("J"): "display"}


def crc16(data):
    """CRC-16/GENIBUS: polynomial 0x1021, initial 0xFFFF, no reflection, complemented."""
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc ^ 0xFFFF


def crc_frame(letter, data=b""):
    body = bytes([SOH, ord("0"), ord(letter), STX]) + bytes(data) + bytes([ETX])
    return body + b"%04X" % crc16(body)


class DebitekReader(LineDevice):
    """A Debitek reader with one card of `thousandths` (a smart card: `smart`). The reader
    keeps the balance: a debit or credit it takes changes it at once."""

    BRACKETED = False
    # Where an answer can be cut (reader_sim.Cut): after the status character (also the
    # first of the result code), after the first digit of a balance (a smart card's).
    AFTER_STATUS, AFTER_FIRST_DIGIT, AFTER_FIRST_SMART_DIGIT = 5, 11, 8

    def __init__(self, path, thousandths=0, smart=False, baud=None):
        super().__init__(path, baud)
        self.card_in = True
        self.thousandths = thousandths
        self.smart = smart
        self.status = None          # the status character; None: "3" with a card, "1" without
        self.value_flag = "0"       # "0": the card has value
        self.result = "00"          # the result code of debits and credits
        self.charges = []           # (command, data) of every debit and credit
        self.messages = []          # the data of every display frame

    def starts_frame(self, byte):
        return byte == (ord("[") if self.BRACKETED else SOH)

    def frame_length(self, pending):
        start = 1 if self.BRACKETED else 0
        if len(pending) < start + 4:
            return None
        etx = pending.find(bytes([ETX]), start + 4)
        if etx < 0:
            return None if len(pending) < 300 else len(pending)
        return etx + 5 + (1 if self.BRACKETED else 0)

    def check(self, frame):
        if self.BRACKETED:
            if frame[:1] != b"[" or frame[-1:] != b"]":
                return None
            frame = frame[1:-1]
        if len(frame) < 9 or frame[0] != SOH or frame[1] != ord("0") or frame[3] != STX or frame[-5] != ETX:
            return None
        if frame[-4:] != b"%04X" % crc16(frame[:-4]):
            return None
        return COMMANDS.get(frame[2])

    @staticmethod
    def data(frame):
        """The data between the STX and the ETX."""
        start = frame.index(bytes([STX])) + 1
        return frame[start:frame.rindex(bytes([ETX]))]

    def answer(self, command, frame):
        letter = chr(frame[frame.index(bytes([SOH])) + 2])
        with self.lock:
            if command == "status":
                status = self.status or ("3" if self.card_in else "1")
                return crc_frame(letter, (status + "0000" + self.value_flag + "00").encode())
            if command == "balance":
                if not self.card_in:
                    return crc_frame(letter, b"99")
                if self.smart:
                    digits = "0" + "%06d" % (self.thousandths // 10) + "000"
                else:
                    digits = "0000" + "%06d" % self.thousandths
                return crc_frame(letter, ("00" + digits).encode())
            if command in ("debit", "credit"):
                data = self.data(frame)
                self.charges.append((command, data))
                if self.result == "00" and self.card_in:
                    amount = int(data[:6])
                    self.thousandths += -amount if command == "debit" else amount
                return crc_frame(letter, (self.result + "00").encode())
            if command == "eject":
                self.card_in = False
                return crc_frame(letter, b"00")
            if command == "display":
                self.messages.append(self.data(frame))
                return crc_frame(letter, b"00")
        return None


class JpcReader(DebitekReader):
    """A JPC reader: the Debitek reader's frames in brackets."""

    BRACKETED = True

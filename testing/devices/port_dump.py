"""The trace lines that kxComm.Serial writes for the bytes it moved, built independently
of the class for comparing with the captured trace."""


def dump(data, written):
    """The dump text of a Write (bracketed 0x20 to 0x7F) or a Read (bracketed 0x20 to 0xFF),
    cut after the last whole entry that fits 1,023 characters."""
    highest = 0x7F if written else 0xFF
    text = ""
    for b in data:
        entry = f"{b:02X}[{chr(b)}] " if 0x20 <= b <= highest else f"{b:02X} "
        if len(text) + len(entry) > 1023:
            break
        text += entry
    return text


def write_line(data):
    return "Write: " + dump(data, True)


def read_line(data):
    return "Read: " + dump(data, False)


def exchange_lines(request, reply):
    """The two lines of one frame exchange."""
    return [write_line(request), read_line(reply)]

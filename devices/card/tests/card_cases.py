"""What the kxCard driver tests share: a driver script with its parameters, frames in the
addressed envelope, and the trace lines of the exchanges a simulated reader saw."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "devices"))
from port_dump import exchange_lines  # noqa: E402
from reader_sim import envelope  # noqa: E402

NOT_SUPPORTED = "445"  # how VBScript reports E_NOTIMPL


# Pause ms: waits by the clock (Wine's WScript.Sleep does not sleep), e.g. for the rest
# of a cut reply to arrive before the next frame. SecondsSince(t): the seconds since the
# Timer reading t. Timer starts again from 0 at midnight, so both count across it.
PAUSE = """
Function SecondsSince(started)
    SecondsSince = Timer - started
    If SecondsSince < 0 Then SecondsSince = SecondsSince + 86400
End Function

Sub Pause(ms)
    Dim started
    started = Timer
    Do While SecondsSince(started) < ms / 1000
    Loop
End Sub
"""


def reader_script(prog_id, parameters, body):
    """A VBScript that creates `prog_id` as r, puts `parameters` as AllParameters, runs
    `body` (which may call Pause ms) and ends with Done."""
    return PAUSE + f"""
Dim r, x
Set r = CreateObject("{prog_id}")
r.AllParameters = "{parameters}"
{body.strip()}
Done
"""


def frame(unit, *command):
    """A frame of the addressed readers, as the simulator records it (hex, lower case)."""
    return envelope(unit, bytes(command)).hex(" ")


def traced(exchanges):
    """The trace lines of these (command, frame, answer) exchanges, in order."""
    lines = []
    for _, request, answer in exchanges:
        lines += exchange_lines(request, answer)
    return lines

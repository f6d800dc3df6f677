"""What the kxCard driver tests share: a driver script with its parameters, frames in the
addressed envelope, and the trace lines of the exchanges a simulated reader saw."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "devices"))
from port_dump import exchange_lines  # noqa: E402
from reader_sim import Silent, envelope  # noqa: E402

NOT_SUPPORTED = "445"  # how VBScript reports E_NOTIMPL
E_FAIL = "&H80004005"
UNKNOWN_DEBIT = "The debit's outcome is unknown: read Value before debiting again."
UNKNOWN_CREDIT = "The credit's outcome is unknown: read Value before crediting again."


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


def leave_charges_unsettled(reader, balance, changed):
    """Scripts a reader whose balance is its attribute `balance` so that a debit and then
    a credit stay unsettled: no answer to the debit, and the card's balance then becomes
    `changed` behind it; no answer to the credit, nor to the balance read after it."""
    reader.misbehave("debit", Silent())
    reader.after("debit", lambda: setattr(reader, balance, changed))
    reader.misbehave("credit", Silent())
    # The balance reads: before the debit, after it, before the credit, after it.
    reader.misbehave("balance", None, None, None, Silent())


def unsettled_charges(prog_id, debit, value):
    """Script lines for a reader scripted by leave_charges_unsettled: Debit(`debit`) and
    Credit(1) fail with the outcome unknown, and Value then reads `value` from the card."""
    return f"""
On Error Resume Next
x = r.Debit({debit})
CheckError "balance neither old nor new", {E_FAIL}, "{prog_id}.1", "{UNKNOWN_DEBIT}"
x = r.Credit(1)
CheckError "no balance after the credit", {E_FAIL}, "{prog_id}.1", "{UNKNOWN_CREDIT}"
CheckEqual "read again", r.Value, {value}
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

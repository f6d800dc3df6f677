#!/usr/bin/env python3
"""kxCard.Loopback, the reader without a device, through Wine's cscript: its balance from
the parameter Value, its delays, its trace lines.

    loopback_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import PAUSE, reader_script  # noqa: E402
from device_cases import run_cases  # noqa: E402

PROG_ID = "kxCard.Loopback"
NO_BALANCE = "No card balance to credit: the reader parameter Value gives none (a number above 0)"


def case_with_a_value(rig):
    """Value 5: ready, Debit(2) gives 2 and leaves 3, Debit(4) gives 0."""
    rig.vbs("""
Dim r
Set r = CreateObject("kxCard.Loopback")
r.Parameters("Value") = 5
CheckEqual "ready", r.IsReady, True
CheckEqual "debit 2", r.Debit(2), 2
CheckEqual "value", r.Value, 3
CheckEqual "debit 4", r.Debit(4), 0
CheckEqual "credit 1.5", r.Credit(1.5), 1.5
CheckEqual "value after the credit", r.Value, 4.5
CheckEqual "has value", r.HasValue, True
r.Eject
r.DisplayMessage "thanks"
r.StartTran 1
r.EndTran 1
CheckEqual "the card stays", r.Value, 4.5
Set r = Nothing
Done
""")
    rig.check("trace", rig.trace_lines(), ["Starting Loopback driver", "Stopping Loopback driver"])


def case_without_a_value(rig):
    """No Value parameter (or none above 0): no card, and Value -1."""
    rig.vbs("""
Dim r
Set r = CreateObject("kxCard.Loopback")
CheckEqual "not ready", r.IsReady, False
CheckEqual "unset", r.Value, -1
CheckEqual "nothing to debit", r.Debit(1), 0
r.Parameters("Value") = "none"
CheckEqual "not a number", r.HasValue, False
r.Parameters("Value") = 0
CheckEqual "zero", r.HasValue, False
r.Parameters("Value") = "2.5"
CheckEqual "taken once it is a number above 0", r.IsReady, True
CheckEqual "value", r.Value, 2.5
Done
""")


def case_amounts_add_up_in_cents(rig):
    """A balance of 0.30 takes Debit(0.1) and then Debit(0.2) (0.1 + 0.2 is no exact
    0.3 in doubles; in cents it is 30); nothing is left."""
    rig.vbs(reader_script(PROG_ID, "Value=0.3", """
CheckEqual "ready", r.IsReady, True
CheckEqual "debit 0.1", r.Debit(0.1), 0.1
CheckEqual "debit 0.2", r.Debit(0.2), 0.2
CheckEqual "nothing left", r.Value, 0
CheckEqual "not a cent more", r.Debit(0.01), 0
"""))


def case_credit_before_any_balance(rig):
    """A Credit before any IsReady goes to the card of the parameter Value: 5 and 1 make
    6 (not the mark of no balance raised to 0)."""
    rig.vbs(reader_script(PROG_ID, "Value=5", """
CheckEqual "credit", r.Credit(1), 1
CheckEqual "ready", r.IsReady, True
CheckEqual "the balance of Value and the credit", r.Value, 6
"""))


def case_credit_without_a_balance_fails(rig):
    """Without a Value above 0 there is no card to credit: Credit fails with its text and
    leaves the mark of no balance (-1) as it was, however often it is tried; once Value
    is set, the card holds exactly that."""
    rig.vbs(reader_script(PROG_ID, "", f"""
On Error Resume Next
x = r.Credit(1)
CheckError "credit 1", &H80004005, "kxCard.Loopback.1", "{NO_BALANCE}"
x = r.Credit(0.5)
CheckError "credit 0.5", &H80004005, "kxCard.Loopback.1", "{NO_BALANCE}"
On Error GoTo 0
CheckEqual "still no balance", r.Value, -1
CheckEqual "still no card", r.HasValue, False
r.Parameters("Value") = 2.5
CheckEqual "ready", r.IsReady, True
CheckEqual "only the value", r.Value, 2.5
"""))


def case_answers_the_cents_the_card_gave(rig):
    """The card counts whole cents: Debit(0.304) takes 30 cents and answers 0.30, Credit(0.306)
    adds 31 cents and answers 0.31 (5.00 - 0.30 + 0.31 = 5.01)."""
    rig.vbs(reader_script(PROG_ID, "Value=5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "debit 0.304", r.Debit(0.304), 0.3
CheckEqual "value after the debit", r.Value, 4.7
CheckEqual "credit 0.306", r.Credit(0.306), 0.31
CheckEqual "value after the credit", r.Value, 5.01
"""))


def case_amounts_refused(rig):
    """A negative, zero or absurd amount neither lowers nor raises the balance."""
    rig.vbs("""
Dim r
Set r = CreateObject("kxCard.Loopback")
r.AllParameters = "Value=5"
CheckEqual "ready", r.IsReady, True
CheckEqual "debit -1", r.Debit(-1), 0
CheckEqual "debit 0", r.Debit(0), 0
CheckEqual "credit -1", r.Credit(-1), 0
CheckEqual "credit 1E+15", r.Credit(1E+15), 0
CheckEqual "balance unchanged", r.Value, 5
Done
""")


def case_delays(rig):
    """Every call but Credit costs the reader's delay: 1.5 s for IsReady, HasValue and Value,
    2 s for Debit and Eject (measured in the script with its Timer, a few ms granular)."""
    lines = rig.vbs(PAUSE + """
Dim r, t, x
Set r = CreateObject("kxCard.Loopback")
r.Parameters("Value") = 5
Sub Measure(name, least)
    Dim took
    took = SecondsSince(t)
    Check name & " takes at least " & least & " s (" & took & ")", took >= least - 0.02
    WScript.Echo name & " " & took
End Sub
t = Timer : x = r.IsReady : Measure "IsReady", 1.5
t = Timer : x = r.HasValue : Measure "HasValue", 1.5
t = Timer : x = r.Value : Measure "Value", 1.5
t = Timer : x = r.Debit(1) : Measure "Debit", 2
t = Timer : r.Eject : Measure "Eject", 2
Done
""")
    print("   measured: " + ", ".join(line.strip() for line in lines if not line.startswith("FAIL")), flush=True)


if __name__ == "__main__":
    sys.exit(run_cases([case_with_a_value, case_without_a_value, case_amounts_add_up_in_cents,
                        case_credit_before_any_balance, case_credit_without_a_balance_fails,
                        case_answers_the_cents_the_card_gave, case_amounts_refused, case_delays]))

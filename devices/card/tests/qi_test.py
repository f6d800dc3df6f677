#!/usr/bin/env python3
"""kxCard.QI against the QI service stand-in on the real named pipe "\\\\.\\Pipe\\commapp"
(qi-pipe-service.exe under the same Wine prefix), driven by VBScript through Wine's
cscript, or by card-threads.exe for Debits on several threads of one process; what the
service received and the Kestrine.Trace lines are checked. Where the order of the
listener's round matters, the service holds the listener inside its write of a price
line until the test has set the stage.

    qi_test.py --mailslot-reader EXE [CASE...]
"""
import os
import re
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import E_FAIL, PAUSE, UNKNOWN_DEBIT  # noqa: E402
from card_threads import CardThreads  # noqa: E402
from device_cases import run_cases  # noqa: E402
from qi_service import QiService  # noqa: E402
from wine_prefix import windows_path  # noqa: E402

SERVICE = "qi-pipe-service.exe"
THREADS = "card-threads.exe"
QUEUED = "Queued up debit operation, waiting 7.5 seconds for completion"
POLL_S = 0.5      # the listener's pace and the Debit's
DEBIT_WAIT_S = 7.5
IGNORED = "Ignoring SUCCESS: no price was sent before it"

# Waits for the listener to see what the service sent.
HELPERS = PAUSE + """
Function WaitReady(reader, wanted)
    Dim i
    For i = 1 To 50
        If reader.IsReady = wanted Then Exit For
        Pause 100
    Next
    WaitReady = reader.IsReady
End Function

Function WaitValue(reader, wanted)
    Dim i
    For i = 1 To 50
        If reader.Value = wanted Then Exit For
        Pause 100
    Next
    WaitValue = reader.Value
End Function

Dim started
Function Timed(reader, amount)
    started = Timer
    Timed = reader.Debit(amount)
    WScript.Echo "took " & SecondsSince(started)
End Function
"""


def script(body):
    return HELPERS + "Dim r, x\nSet r = CreateObject(\"kxCard.QI\")\n" + body.strip() + "\nDone\n"


def wait_for_value(tills, wanted, tries=50):
    """Whether the card-threads object's Value becomes `wanted` (the listener saw the card)."""
    for _ in range(tries):
        if tills.value() == wanted:
            return True
        time.sleep(0.1)
    return False


def took(output):
    return [float(line.split()[1].replace(",", ".")) for line in output if line.startswith("took ")]


def case_no_service(rig):
    """Without the service the listener says why and there is no card: IsReady false,
    Debit 0 without any wait."""
    rig.vbs(script("""
Pause 1000
CheckEqual "ready", r.IsReady, False
CheckEqual "debit", r.Debit(1), 0
CheckEqual "value", r.Value, 0
Set r = Nothing
"""))
    rig.check("trace", rig.trace_lines(), ["Starting QI listener", "Wait for QI service named pipe failed",
                                           "No card in", "Stopping QI listener"])


def case_card_and_balance_in_any_case(rig):
    """INSERTED and BALANCE in any letter case; BALANCE with "=" or a space; REMOVED."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("inserted\nBalance=500\n")
        service.answer("PRICE=", "BALANCE 1234\nsuccess\n", times=1)
        rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
CheckEqual "has value", r.HasValue, True
CheckEqual "debited", r.Debit(0.01), 0.01
CheckEqual "new balance less the price", r.Value, 12.33
"""))
    lines = rig.trace_lines()
    # The trace capture shows a line feed inside a trace line as a line break.
    rig.check("the listener's lines", lines[:9], [
        "Starting QI listener", "Succeeded in opening named pipe for QI service",
        "Got a message: inserted", "Balance=500", "", "Rcv: inserted", "Got a card", "Rcv: Balance=500",
        "Got balance of 500"])
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=", "REMOVED\n")
        rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "removed during the debit", r.Debit(1), 0
CheckEqual "no card", r.IsReady, False
CheckEqual "no value", r.Value, 0
"""))
    rig.check_true("card removed", "Card removed, resetting balance and state" in rig.trace_lines())


def case_debit_sends_the_price_once(rig):
    """Debit(2.50) on 500 cents writes PRICE=250 once; SUCCESS gives 2.50 and lowers the
    balance. The confirmation is seen no sooner than the listener's next round."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=", "SUCCESS\n")
        output = rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
CheckEqual "debited", Timed(r, 2.5), 2.5
CheckEqual "value after", r.Value, 2.5
Pause 1200
"""))
        rig.check("what the service got", service.received(), ["PRICE=250\n"])
    rig.check_true("at least one round of the wait", took(output) and took(output)[0] >= POLL_S, str(output))
    lines = rig.trace_lines()
    start = lines.index("Queued up debit operation, waiting 7.5 seconds for completion")
    rig.check("the debit's lines", [t for t in lines[start:] if t and not t.startswith(("Got a", "Rcv"))],
              ["Queued up debit operation, waiting 7.5 seconds for completion", "Send: PRICE=250",
               "Committing charge", "Finished waiting for debit operation", "Stopping QI listener"])


def case_over_balance_answers_at_once(rig):
    """A price above the balance is not queued: 0, nothing sent."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
CheckEqual "over the balance", r.Debit(6), 0
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
Pause 1200
"""))
        rig.check("nothing sent", service.received(), [])
    rig.check_true("nothing queued", not any(t.startswith("Queued") for t in rig.trace_lines()))


def case_unconfirmed_price_waits_then_a_late_success_charges(rig):
    """Without an answer Debit waits its full 7.5 seconds and fails with the outcome
    unknown (the price went out: 0 would deny a charge the card may yet pay); the pipe
    protocol has no cancel, so a SUCCESS that comes later still lowers the balance."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=", "SUCCESS\n", delay=DEBIT_WAIT_S + 1)
        output = rig.vbs(script(f"""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
On Error Resume Next
started = Timer
x = r.Debit(2.5)
WScript.Echo "took " & SecondsSince(started)
CheckError "not confirmed", {E_FAIL}, "kxCard.QI.1", "{UNKNOWN_DEBIT}"
On Error GoTo 0
CheckEqual "charged after all", WaitValue(r, 2.5), 2.5
"""))
        rig.check_true("the whole wait", took(output) and took(output)[0] >= DEBIT_WAIT_S, str(output))
        rig.check("price sent once", service.received(), ["PRICE=250\n"])


def case_each_debit_answers_its_own_price(rig):
    """Three Debits of one process, each on a thread of its own, while the listener is
    inside its write of the first price (the service holds it): the second price is
    dropped by the third before its line goes out. The service charges what it receives,
    1.00 and then 3.00, and answers each with a SUCCESS; the first SUCCESS, read before
    PRICE=300 went out, is the first price's. Each Debit answers its own charge: 1, 0, 3,
    and the card keeps 5 - 1 - 3."""
    with QiService(rig.tool(SERVICE)) as service, CardThreads(rig.tool(THREADS), "kxCard.QI") as tills:
        service.send("INSERTED\nBALANCE=500\n")
        service.hold()
        service.answer("PRICE=300", "SUCCESS\n", times=1)
        rig.check_true("the card is seen", wait_for_value(tills, 5.0))
        tills.debit("first", 1)
        rig.check("the listener is writing", service.waiting(), "PRICE=100\n")
        tills.debit("second", 2)
        rig.check_true("the second price queued", rig.await_trace(QUEUED, 2))
        tills.debit("third", 3)
        rig.check_true("the third price queued", rig.await_trace(QUEUED, 3))
        service.send("SUCCESS\n")  # the service's answer to PRICE=100, which it reads next
        service.release()
        rig.check("each Debit's answer", {name: tills.result(name) for name in ("first", "second", "third")},
                  {"first": 1.0, "second": 0.0, "third": 3.0})
        rig.check("the balance", tills.value(), 1.0)
        rig.check("the prices charged", service.received(), ["PRICE=100\n", "PRICE=300\n"])
    lines = rig.trace_lines()
    rig.check("charges committed", lines.count("Committing charge"), 2)
    rig.check("no SUCCESS ignored", lines.count(IGNORED), 0)


def wait_until(condition, timeout):
    """Whether `condition()` became true within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def received_at(service, prefix):
    """When the service received its first message beginning with `prefix` (None: never)."""
    return next((t for t, kind, text in service.events if kind == "received" and text.startswith(prefix)), None)


def case_a_late_success_confirms_no_later_price(rig):
    """PRICE=100 is answered only after its Debit gave up (outcome unknown), while a
    second Debit's PRICE=200 waits; the service never answers PRICE=200. The late SUCCESS
    is the first price's: the card pays 1.00, and PRICE=200 goes out only after it, so
    nothing could confirm it and its Debit fails with the outcome unknown as well, where
    answering 2 would count the first card's 1.00 as 2.00. Value: 5.00 - 1.00."""
    with QiService(rig.tool(SERVICE)) as service:
        sent = []

        def answer_late():  # once the first Debit gave up and the second price is queued
            if rig.await_trace(QUEUED, 2, timeout=60):
                # Rounds enough for PRICE=200 to go out, were it not held.
                wait_until(lambda: received_at(service, "PRICE=200"), 4 * POLL_S)
                sent.append(time.monotonic())
                service.send("SUCCESS\n")
        late = threading.Thread(target=answer_late, daemon=True)
        service.send("INSERTED\nBALANCE=500\n")
        late.start()
        rig.vbs(script(f"""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
On Error Resume Next
x = r.Debit(1)
CheckError "PRICE=100 unanswered within the wait", {E_FAIL}, "kxCard.QI.1", "{UNKNOWN_DEBIT}"
x = r.Debit(2)
CheckError "PRICE=200 never answered", {E_FAIL}, "kxCard.QI.1", "{UNKNOWN_DEBIT}"
On Error GoTo 0
CheckEqual "the card paid 1.00", r.Value, 4
"""))
        late.join(timeout=5)
        rig.check("what the service got", service.received(), ["PRICE=100\n", "PRICE=200\n"])
        second = received_at(service, "PRICE=200")
        rig.check_true("PRICE=200 only after the SUCCESS", sent and second and second > sent[0], f"{sent} {second}")
    rig.check("one charge", rig.trace_lines().count("Committing charge"), 1)


def case_a_second_object_waits_for_the_first_price(rig):
    """Two objects of one process, each Debit on a thread of its own: the second price is
    queued while the first (PRICE=100) is out unanswered, and is held until the service's
    SUCCESS answers it; had it gone out first, the first Debit would have answered 0 and
    its SUCCESS would have counted for the second. The service answers PRICE=200 only.
    Once the first is charged, the card (5.00 - 1.00) pays a second price of 2.00 and is
    left 2.00; one of 4.50 it no longer covers, and that price is never sent (0), the
    card left 4.00."""
    cases = (  # name, the second amount, each Debit's answer, the balance, the prices the service got
        ("covered", 2, {"first": 1.0, "second": 2.0}, 2.0, ["PRICE=100\n", "PRICE=200\n"]),
        ("no longer covered", 4.5, {"first": 1.0, "second": 0.0}, 4.0, ["PRICE=100\n"]),
    )
    for name, amount, answers, balance, prices in cases:
        with QiService(rig.tool(SERVICE)) as service, CardThreads(rig.tool(THREADS), "kxCard.QI") as tills:
            service.send("INSERTED\nBALANCE=500\n")
            service.answer("PRICE=200", "SUCCESS\n", times=1)
            rig.check_true(f"{name}: the card is seen", wait_for_value(tills, 5.0))
            tills.debit("first", 1)
            rig.check_true(f"{name}: PRICE=100 out", wait_until(lambda: received_at(service, "PRICE=100"), 10))
            tills.debit("second", amount)
            rig.check_true(f"{name}: the second price queued", rig.await_trace(QUEUED, 2))
            # Rounds enough for the second price to go out, were it not held.
            wait_until(lambda: len(service.received()) > 1, 4 * POLL_S)
            success_sent = time.monotonic()
            service.send("SUCCESS\n")  # the answer to PRICE=100
            rig.check(f"{name}: each Debit's answer", {n: tills.result(n) for n in ("first", "second")}, answers)
            rig.check(f"{name}: the balance", tills.value(), balance)
            rig.check(f"{name}: the prices the service got", service.received(), prices)
            later = [t for t, kind, _ in service.events if kind == "received"][1:]
            rig.check_true(f"{name}: no price out before the SUCCESS", all(t > success_sent for t in later), str(later))
        rig.check(f"{name}: charges committed", rig.trace_lines().count("Committing charge"), len(prices))


def case_the_charge_stands_when_a_new_card_follows(rig):
    """The service charges the price and, in the same message, tells of that card going
    and a new one coming: the Debit answers what the first card paid, without waiting out
    its time, and the new card shows its own balance."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=", "SUCCESS\nREMOVED\nINSERTED\nBALANCE=800\n", times=1)
        output = rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
CheckEqual "what the first card paid", Timed(r, 2.5), 2.5
CheckEqual "the new card's balance", r.Value, 8
"""))
        rig.check("what the service got", service.received(), ["PRICE=250\n"])
    rig.check_true("answered before the wait ran out", took(output) and took(output)[0] < DEBIT_WAIT_S, str(output))
    rig.check("one charge", rig.trace_lines().count("Committing charge"), 1)


def case_unasked_success_and_a_new_card_charge_nothing(rig):
    """A SUCCESS while no price is queued is ignored, and so is one that comes after an
    INSERTED in the message that answers a price: the new card drops the price sent for
    the card before, the Debit answers 0, and the new card keeps its balance."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.send("SUCCESS\n")
        service.answer("PRICE=", "INSERTED\nBALANCE=800\nSUCCESS\n", times=1)
        rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
Pause 1200
CheckEqual "unasked SUCCESS", r.Value, 5
CheckEqual "a new card drops the price", r.Debit(1), 0
CheckEqual "the new card's balance", r.Value, 8
"""))
    lines = rig.trace_lines()
    rig.check("no charge committed", lines.count("Committing charge"), 0)
    rig.check("SUCCESS ignored twice", lines.count(IGNORED), 2)


def case_pipe_error_traced(rig):
    """A price written to a pipe the service has dropped: the error is traced with its
    number, and the Debit, unconfirmed, answers 0. The script and the service take turns
    through two files: the service drops the pipe once the first Debit has returned (its
    SUCCESS read; dropping a pipe discards what it holds unread), and the second Debit
    waits until the service has said that the pipe is gone."""
    with QiService(rig.tool(SERVICE)) as service, tempfile.TemporaryDirectory(prefix="vln-qi-") as turns:
        debited, dropped = os.path.join(turns, "debited"), os.path.join(turns, "dropped")

        def drop_once_debited():
            deadline = time.monotonic() + 120
            while not os.path.exists(debited) and time.monotonic() < deadline:
                time.sleep(0.05)
            if os.path.exists(debited):
                service.disconnect()
                if service.wait_for("disconnected", 30):
                    open(dropped, "w").close()
        turn = threading.Thread(target=drop_once_debited, daemon=True)
        turn.start()
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=100", "SUCCESS\n", times=1)
        rig.vbs(script(f"""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
CheckEqual "confirmed", r.Debit(1), 1
Dim files, i
Set files = CreateObject("Scripting.FileSystemObject")
files.CreateTextFile("{windows_path(debited)}").Close
For i = 1 To 600
    If files.FileExists("{windows_path(dropped)}") Then Exit For
    Pause 100
Next
CheckEqual "the service dropped the pipe", files.FileExists("{windows_path(dropped)}"), True
CheckEqual "the service has gone", r.Debit(2), 0
"""))
        turn.join(timeout=5)
    errors = [t for t in rig.trace_lines() if re.fullmatch(r"Error [1-9][0-9]* on call #1 to named pipe", t)]
    rig.check("one write error traced", len(errors), 1)


def case_two_objects_one_released(rig):
    """Two QI objects share one listener: releasing one leaves the other's card and its
    debits working; the listener stops with the last."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\nBALANCE=500\n")
        service.answer("PRICE=", "SUCCESS\n")
        rig.vbs(script("""
Dim other
Set other = CreateObject("kxCard.QI")
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "the other sees the card", other.IsReady, True
Set r = Nothing
Pause 700
CheckEqual "still ready", other.IsReady, True
CheckEqual "debited", other.Debit(1), 1
CheckEqual "value", other.Value, 4
Set other = Nothing
"""))
        rig.check("one connection", [k for _, k, _ in service.events if k == "connected"], ["connected"])
    lines = rig.trace_lines()
    rig.check("one listener", [t for t in lines if "QI listener" in t or "opening" in t],
              ["Starting QI listener", "Succeeded in opening named pipe for QI service", "Stopping QI listener"])
    rig.check("stopped last", lines[-1], "Stopping QI listener")


def case_long_message_bounded(rig):
    """A message longer than 255 bytes is read to 255 bytes and the rest drained: a token
    past that point is never applied, and the next message reads whole."""
    with QiService(rig.tool(SERVICE)) as service:
        service.send("INSERTED\n" + "x" * 300 + "\nBALANCE=900\n")
        service.send("BALANCE=500\n")
        rig.vbs(script("""
CheckEqual "ready", WaitReady(r, True), True
CheckEqual "value", WaitValue(r, 5), 5
Pause 600
CheckEqual "still", r.Value, 5
"""))
    lines = rig.trace_lines()
    first = lines.index("Got a message: INSERTED")
    rig.check("the first message as read (255 bytes)", lines[first + 1], "x" * 246)
    rig.check_true("900 never seen", "Got balance of 900" not in lines)


def case_members(rig):
    rig.vbs(script(f"""
On Error Resume Next
r.Eject
r.StartTran 1
r.EndTran 1
r.DisplayMessage "x"
CheckNoError "members without effect"
x = r.Credit(1)
CheckEqual "Credit", Err.Number, 445
Err.Clear
r.Value = 1
CheckEqual "Value put", Err.Number, 445
Err.Clear
"""))


if __name__ == "__main__":
    sys.exit(run_cases([case_no_service, case_card_and_balance_in_any_case, case_debit_sends_the_price_once,
                        case_over_balance_answers_at_once, case_unconfirmed_price_waits_then_a_late_success_charges,
                        case_each_debit_answers_its_own_price, case_a_late_success_confirms_no_later_price,
                        case_a_second_object_waits_for_the_first_price, case_the_charge_stands_when_a_new_card_follows,
                        case_unasked_success_and_a_new_card_charge_nothing, case_pipe_error_traced,
                        case_two_objects_one_released, case_long_message_bounded, case_members]))

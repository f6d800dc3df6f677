#!/usr/bin/env python3
"""kxComm.Serial against a real serial line: a socat pty pair linked as COM5, a scripted
device on the other end, VBScript through Wine's cscript as the client, and the
Kestrine.Trace lines read from the mailslot.

    serial_line_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing", "devices"))
from device_cases import run_cases  # noqa: E402
from port_dump import dump  # noqa: E402
from reader_sim import ScriptedLine  # noqa: E402
from serial_line import SerialLine  # noqa: E402

E_FAIL = "&H80004005"
E_INVALIDARG = "&H80070057"
OPEN_COM5 = """
Dim s, r
Set s = CreateObject("kxComm.Serial")
s.PortName = "COM5"
s.PortOpen = True
"""


def case_time_outs(rig):
    """A read ends on a pause of 100 ms after the first byte, when the requested bytes are
    in, or at the total time-out of 20 ms per byte plus 500 ms; Read(0) ends at once."""
    table = {
        b"G50": [(0, b"AB"), (50, b"CD")],
        b"G300": [(0, b"AB"), (300, b"CD")],
        b"N4": [(0, b"WXYZrest")],
        b"TRK": [(60, b"t")] * 40,   # a byte every 60 ms: never a 100 ms pause
    }
    with rig.line() as line, ScriptedLine(line.device_end, table) as device:
        rig.vbs(OPEN_COM5 + """
s.Write "G50"
CheckEqual "a 50 ms pause inside the reply", s.Read(64), "ABCD"
s.Write "G300"
CheckEqual "a 300 ms pause ends the read", s.Read(64), "AB"
CheckEqual "the rest comes with the next read", s.Read(64), "CD"
s.Write "N4"
CheckEqual "the requested count ends the read", s.Read(4), "WXYZ"
CheckEqual "what came after it", s.Read(64), "rest"
CheckEqual "silence: an empty result", s.Read(4), ""
s.Write "TRK"
r = s.Read(40)
Check "the total time-out ends a trickle early (" & Len(r) & " bytes)", Len(r) > 0 And Len(r) < 40
' A loaded machine may pause the simulated device for more than 100 ms, which rightly
' ends a read: keep reading until the line stays silent, then nothing may be missing.
Dim more
Do
    more = s.Read(100)
    r = r & more
Loop While Len(more) > 0 And Len(r) < 40
CheckEqual "and the trickle's rest follows", r, String(40, "t")
CheckEqual "Read(0)", s.Read(0), ""
Done
""")
        rig.check("bytes the device received", bytes(device.received), b"G50G300N4TRK")
    lines = rig.trace_lines()
    rig.check("trace", lines[:9], [
        "PortName: COM5", "PortOpen",
        "Write: " + dump(b"G50", True), "Read: " + dump(b"ABCD", False),
        "Write: " + dump(b"G300", True), "Read: " + dump(b"AB", False), "Read: " + dump(b"CD", False),
        "Write: " + dump(b"N4", True), "Read: " + dump(b"WXYZ", False)])
    rig.check("Read(0) and the release", lines[-2:], ["Read: ", "PortClose"])


def case_all_byte_values(rig):
    """Every byte value crosses unchanged in both directions through the ANSI code page;
    also with settings that ask for XON/XOFF (",x"): the open turns that flow control off
    (the line's IXON and IXOFF are clear), so 0x11 and 0x13 are data like any other byte."""
    for settings in ("", "9600,N,8,1,x"):
        name = settings or "the default settings"
        opening = OPEN_COM5.replace("s.PortOpen = True", f's.Settings = "{settings}"\ns.PortOpen = True') \
            if settings else OPEN_COM5
        with rig.line() as line, ScriptedLine(line.device_end, echo=256) as device:
            rig.vbs(opening + """
Dim i, all
For i = 0 To 255
    all = all & Chr(i)
Next
s.Write all
r = s.Read(256)
CheckEqual "length", Len(r), 256
For i = 0 To 255
    If Asc(Mid(r, i + 1, 1)) <> i Then CheckEqual "byte " & i, Asc(Mid(r, i + 1, 1)), i
Next
Done
""")
            rig.check(f"{name}: the 256 bytes on the wire", bytes(device.received), bytes(range(256)))
            rig.check(f"{name}: no XON/XOFF on the line", line.wine_xon_xoff(), (False, False))
        rig.check(f"{name}: dumps cut at 1,023 characters", rig.trace_lines()[-3:-1],
                  ["Write: " + dump(bytes(range(256)), True), "Read: " + dump(bytes(range(256)), False)])


def case_dump_forms(rig):
    """Control bytes plain, printable bytes with their character; 0xE9 plain in a Write's
    dump and bracketed in a Read's."""
    with rig.line() as line, ScriptedLine(line.device_end, {b"\x02A\x03": [(0, b"\x02\xe9\x7f\x03")],
                                                            b"\xe9": [(0, b"\xe9")]}):
        rig.vbs(OPEN_COM5 + """
s.Write Chr(2) & "A" & Chr(3)
CheckEqual "reply", s.Read(4), Chr(2) & Chr(&HE9) & Chr(&H7F) & Chr(3)
s.Write Chr(&HE9)
CheckEqual "reply", s.Read(1), Chr(&HE9)
Done
""")
    rig.check("trace", rig.trace_lines(), [
        "PortName: COM5", "PortOpen",
        "Write: 02 41[A] 03 ", "Read: 02 E9[\xe9] 7F[\x7f] 03 ",
        "Write: E9 ", "Read: E9[\xe9] ",
        "PortClose"])


def case_state_rules(rig):
    """What each state allows, the error texts, and the trace of each change."""
    with rig.line() as line, ScriptedLine(line.device_end):
        rig.vbs("""
Dim s, r
Set s = CreateObject("kxComm.Serial")
CheckEqual "default name", s.PortName, "COM1"
CheckEqual "default settings", s.Settings, "9600,N,8,1"
CheckEqual "default time-out", s.Timeout, 3000
CheckEqual "closed", s.PortOpen, False
On Error Resume Next
s.Write "x"
CheckError "Write while closed", """ + E_FAIL + """, "kxComm.Serial.1", "Port is not open"
r = s.Read(1)
CheckError "Read while closed", """ + E_FAIL + """, "kxComm.Serial.1", "Port is not open"
s.Settings = "bogus"
CheckError "settings refused", """ + E_FAIL + """, "kxComm.Serial.1", "Invalid port settings"
CheckEqual "the previous settings stay", s.Settings, "9600,N,8,1"
s.Timeout = 0
CheckNoError "Timeout 0"
CheckEqual "Timeout is stored", s.Timeout, 0
s.PortName = "COM5"
s.PortOpen = True
CheckNoError "open"
s.PortOpen = True
CheckNoError "open twice: the device is opened once"
CheckEqual "open", s.PortOpen, True
s.PortName = "COM6"
CheckError "PortName while open", """ + E_FAIL + """, "kxComm.Serial.1", "Cannot change port name while port is open."
s.Settings = "1200,E,7,1"
CheckError "Settings while open", """ + E_FAIL + """, "kxComm.Serial.1", "Cannot change settings while port is open."
CheckEqual "name unchanged", s.PortName, "COM5"
s.Write ""
CheckNoError "an empty Write"
r = s.Read(-1)
CheckError "Read(-1)", """ + E_INVALIDARG + """, "kxComm.Serial.1", Empty
r = s.Read(65537)
CheckError "Read(65537)", """ + E_INVALIDARG + """, "kxComm.Serial.1", Empty
r = s.Read()
CheckError "Read without MaxLength", """ + E_INVALIDARG + """, "kxComm.Serial.1", Empty
s.PortOpen = False
CheckNoError "PortOpen = False"
CheckEqual "closed", s.PortOpen, False
s.PortName = "COM5"
CheckNoError "PortName after the close"
s.PortOpen = True
CheckEqual "open again", s.PortOpen, True
Set s = Nothing
CheckNoError "released while open"
Done
""")
    rig.check("trace", rig.trace_lines(), [
        "Settings: bogus", "PortName: COM5", "PortOpen", "PortOpen", "PortClose", "PortName: COM5", "PortOpen",
        "PortClose"])


def case_text_beyond_the_code_page(rig):
    """A port name, settings or data with a character that the ANSI code page cannot hold
    exactly is refused: best fit would open COM5 for "COM" + full-width 5 and send "A" for
    an A with a macron. Every byte value still crosses (case_all_byte_values)."""
    with rig.line() as line, ScriptedLine(line.device_end) as device:
        rig.js("""
var s = new ActiveXObject("kxComm.Serial");
var E_INVALIDARG = 0x80070057;
function refused(what) { return "The " + what + " the system code page cannot represent"; }
checkThrows("a look-alike port name", function () { s.PortName = "COM" + String.fromCharCode(0xFF15); },
            E_INVALIDARG, refused("port name holds a character that"));
checkThrows("a port name cut at a NUL", function () { s.PortName = "COM5" + String.fromCharCode(0) + "x"; },
            E_INVALIDARG, "The port name holds a NUL character");
checkEqual("the name stays", s.PortName, "COM1");
checkThrows("look-alike settings", function () { s.Settings = String.fromCharCode(0xFF19) + "600,N,8,1"; },
            E_INVALIDARG, refused("settings hold a character that"));
checkEqual("the settings stay", s.Settings, "9600,N,8,1");
s.PortName = "COM5";
s.PortOpen = true;
checkEqual("open", s.PortOpen, true);
checkThrows("a character that stands for no byte", function () { s.Write("A" + String.fromCharCode(0x100) + "B"); },
            E_INVALIDARG, refused("data holds a character that"));
s.Write("ok" + String.fromCharCode(0xE9));
s = null;
CollectGarbage();
done();
""")
        rig.check("bytes the device received", bytes(device.received), b"ok\xe9")


def case_settings_reach_the_line(rig):
    """The settings text becomes the line's speed and stop bits at the open (a Linux pty
    shows no parity or data bits: it keeps 8 bits without parity whatever is set)."""
    with rig.line() as line, ScriptedLine(line.device_end):
        rig.vbs(OPEN_COM5.replace('s.PortOpen = True', 's.Settings = "1200,E,7,1"\ns.PortOpen = True') + """
CheckEqual "settings", s.Settings, "1200,E,7,1"
Done
""")
        rig.check("1200 baud, 1 stop bit", line.wine_settings(), (1200, 1))
        rig.vbs(OPEN_COM5.replace('s.PortOpen = True', 's.Settings = "19200,O,8,2"\ns.PortOpen = True') + """
CheckEqual "open", s.PortOpen, True
Done
""")
        rig.check("19200 baud, 2 stop bits", line.wine_settings(), (19200, 2))
    rig.check("trace", rig.trace_lines(), [
        "PortName: COM5", "Settings: 1200,E,7,1", "PortOpen", "PortClose",
        "PortName: COM5", "Settings: 19200,O,8,2", "PortOpen", "PortClose"])


def case_missing_port(rig):
    """A port that does not exist: the open fails with a Win32 HRESULT and the port stays closed."""
    with SerialLine("COM8"):
        pass  # leaves no COM8 behind
    rig.vbs("""
Dim s
Set s = CreateObject("kxComm.Serial")
s.PortName = "COM8"
Dim failure
On Error Resume Next
s.PortOpen = True
failure = Err.Number
CheckError "open", failure, "kxComm.Serial.1", "Error opening port"
Check "a Win32 error (" & Hex(failure) & ")", Left(Hex(failure), 5) = "80070"
CheckEqual "still closed", s.PortOpen, False
Done
""")
    rig.check("trace", rig.trace_lines(), ["PortName: COM8", "PortOpen"])


def case_write_cut_short(rig):
    """A device that takes no bytes: the write ends at its time-out and fails, it is not
    reported as written."""
    with rig.line() as line, ScriptedLine(line.device_end) as device:
        line.hold_output()
        rig.vbs(OPEN_COM5 + """
On Error Resume Next
s.Write "ABC"
CheckError "a write cut short", &H800705B4, "kxComm.Serial.1", "Error writing to port"
Done
""")
        line.release_output()
        rig.check("nothing reached the device", bytes(device.received), b"")
    rig.check("trace", rig.trace_lines(), ["PortName: COM5", "PortOpen", "Write: 41[A] 42[B] 43[C] ", "PortClose"])


if __name__ == "__main__":
    sys.exit(run_cases([case_time_outs, case_all_byte_values, case_dump_forms, case_state_rules,
                        case_text_beyond_the_code_page, case_settings_reach_the_line, case_missing_port,
                        case_write_cut_short]))

' Scripter with the tests' stand-in engine, registered under the PerlScript CLSID.
Dim s, l, number, description, source
Set s = CreateObject("Kestrine.Scripter")
Set l = CreateObject("Kestrine.List")
s.Initialize "PerlScript"
s.AddNamedItem "Log", l
s.ScriptText = "add Log first"
s.Parse
s.Run
CheckEqual "first run", l.AsString, "first;"
s.Run
CheckEqual "the parsed code ran again", l.AsString, "first;first;"
s.ScriptText = "add Log second"
s.Parse
s.Run
CheckEqual "a second Parse adds to the code", l.AsString, "first;first;first;second;"

' What the engine was told: the code is persistent (it ran again after the reset above,
' which drops any other code), named items visible and persistent, with global members
' and events only when asked for with True.
Dim flags, other
Set flags = CreateObject("Kestrine.List")
Set other = CreateObject("Kestrine.List")
s.Terminate
s.Initialize "PerlScript"
s.AddNamedItem "Flags", flags
s.AddNamedItem "Global", other, True
s.AddNamedItem "Events", other, False, True
s.AddNamedItem "Both", other, True, True
s.ScriptText = "codeflags Flags" & vbLf & "itemflags Flags" & vbLf & "itemflags Global" & vbLf & _
    "itemflags Events" & vbLf & "itemflags Both"
s.Parse
s.Run
CheckEqual "the code's flags", flags.AsString, "40;42;"
CheckEqual "the items' flags", other.AsString, "4a;46;4e;"
s.Run
CheckEqual "code and items kept over the reset", flags.AsString, "40;42;40;42;"

' TotalExecutionTime adds up the runs: the same code run twice.
s.Terminate
s.Initialize "PerlScript"
s.ScriptText = "wait 120"
s.Parse
s.ResetTotalExecutionTime
Dim firstRun, secondRun
s.Run
firstRun = s.ExecutionTime
s.Run
secondRun = s.ExecutionTime
Check "each run took its 120 ms (" & firstRun & ", " & secondRun & ")", firstRun >= 110 And secondRun >= 110
CheckEqual "the total is the sum of both runs", s.TotalExecutionTime, firstRun + secondRun
s.Terminate
s.Initialize "PerlScript"
s.AddNamedItem "Log", l
s.ScriptText = "add Log first" & vbLf & "add Log second"
s.Parse

' An error the engine reports to its site while answering S_OK is still Run's failure,
' with the caret line above the source line.
s.ScriptText = "fail 7 4"
s.Parse
l.Clear
On Error Resume Next
s.Run
number = Err.Number
description = Err.Description
source = Err.Source
Err.Clear
On Error GoTo 0
' VBScript shows a script engine's &H800Axxxx codes by their low word.
CheckEqual "Run fails with the script's code", Hex(number), "5"
CheckEqual "error source", source, "Kestrine.Scripter.1"
CheckEqual "error text", description, "Source: 'StandIn'" & vbLf & "Line: 7  Char: 4" & vbLf & _
    "Error: 800a0005 - stand-in failure" & vbLf & "---v" & vbLf & "fail 7 4" & vbLf
CheckEqual "all parsed code before the error ran", l.AsString, "first;second;"

' Positions 0 and 255 give no caret line.
s.Terminate
s.Initialize "perlscript"
s.ScriptText = "fail 1 0" & vbLf & "fail 2 255"
s.Parse
On Error Resume Next
s.Run
description = Err.Description
Err.Clear
On Error GoTo 0
CheckEqual "no caret at 255 (the last error stands)", description, "Source: 'StandIn'" & vbLf & "Line: 2  Char: 255" & vbLf & _
    "Error: 800a0005 - stand-in failure" & vbLf & "fail 2 255" & vbLf

' A compile error from Parse, although the engine answers S_OK.
s.Terminate
s.Initialize "PerlScript"
s.ScriptText = "add Log x" & vbLf & "syntax"
On Error Resume Next
s.Parse
number = Err.Number
description = Err.Description
Err.Clear
On Error GoTo 0
CheckEqual "Parse fails", Hex(number), "5"
CheckEqual "Parse error text", description, "Source: 'StandIn'" & vbLf & "Line: 1  Char: 1" & vbLf & _
    "Error: 800a0005 - stand-in failure" & vbLf & "v" & vbLf & "syntax" & vbLf
s.Terminate
Done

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

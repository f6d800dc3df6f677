' Scripter with the script host's own VBScript and JScript engines.
Dim s, d, fso, path, file, number, description, source, started, wall

Set s = CreateObject("Kestrine.Scripter")
On Error Resume Next
s.Parse
CheckError "Parse before Initialize", &H80004005, "Kestrine.Scripter.1", "Initialize has not happened"
s.Run
CheckError "Run before Initialize", &H80004005, "Kestrine.Scripter.1", "Initialize has not happened"
s.AddNamedItem "Store", CreateObject("Kestrine.Dictionary")
CheckError "AddNamedItem before Initialize", &H80004005, "Kestrine.Scripter.1", "Initialize has not happened"
s.Initialize "Cobol"
CheckError "unknown language", &H80020004, "Kestrine.Scripter.1", "Unsupported scripting language specified"
s.Initialize
CheckNoError "Initialize with VBScript by default"
s.Parse
CheckError "no script", &H80020004, "Kestrine.Scripter.1", "No script has been loaded"
s.AddNamedItem "Number", 5
CheckError "a number as named item", &H80020005, "Kestrine.Scripter.1", "Only objects can be added as Named Items currently"
s.AddNamedItem "Nothing", Nothing
CheckError "Nothing as named item", &H80020005, "Kestrine.Scripter.1", "Only objects can be added as Named Items currently"
On Error GoTo 0

' A named item called from the script.
Set d = CreateObject("Kestrine.Dictionary")
s.AddNamedItem "Store", d
s.ScriptText = "Store.Add ""lang"", ""vb""" & vbCrLf & "Store.Item(""runs"") = Store.Item(""runs"") + 1"
s.Parse
started = Timer
s.Run
wall = (Timer - started) * 1000 + 20
CheckEqual "the script called the named item", d.Item("lang"), "vb"
CheckEqual "ran once", d.Item("runs"), 1
Check "execution time in milliseconds, within the wall-clock time of Run (" & s.ExecutionTime & " <= " & wall & ")", _
    s.ExecutionTime >= 0 And s.ExecutionTime <= wall
CheckEqual "total is the one run", s.TotalExecutionTime, s.ExecutionTime
s.Terminate

' Timing: a script that runs at least 300 ms.
s.Initialize "vbscript"
s.ScriptText = "Dim t" & vbCrLf & "t = Timer" & vbCrLf & "Do While Timer - t < 0.3 And Timer >= t" & vbCrLf & "Loop"
s.Parse
s.ResetTotalExecutionTime
started = Timer
s.Run
wall = (Timer - started) * 1000 + 20
Check "execution time of a 300 ms script (" & s.ExecutionTime & ")", s.ExecutionTime >= 290
Check "no longer than the wall-clock time of Run (" & s.ExecutionTime & " <= " & wall & ")", s.ExecutionTime <= wall
CheckEqual "total after reset", s.TotalExecutionTime, s.ExecutionTime
s.ResetTotalExecutionTime
CheckEqual "total reset", s.TotalExecutionTime, 0
Check "execution time kept", s.ExecutionTime >= 290
s.Terminate

' A run-time error in JScript (language name in any case) comes back from Run with its
' position and text; what ran before it stays done.
s.Initialize "jSCRIPT"
s.AddNamedItem "store", d
s.ScriptText = "store.Item('js') = 'yes';" & vbLf & "var x = missingThing.foo;"
s.Parse
On Error Resume Next
s.Run
number = Err.Number
description = Err.Description
source = Err.Source
Err.Clear
On Error GoTo 0
Check "Run fails (&H" & Hex(number) & ")", number <> 0
CheckEqual "error source", source, "Kestrine.Scripter.1"
' VBScript shows a script engine's &H800Axxxx codes by their low word.
CheckEqual "the script's error code", Hex(number), "1391"
Check "error names the line (" & description & ")", InStr(description, "Line: 1  Char: ") > 0
Check "error carries the engine's description (" & description & ")", InStr(description, vbLf & "Error: 800a1391 - ") > 0
CheckEqual "the part before the error ran", d.Item("js"), "yes"
s.Terminate

' A syntax error comes back from Parse.
s.Initialize "VBScript"
s.ScriptText = "x = 1" & vbCrLf & "If Then Else"
On Error Resume Next
s.Parse
number = Err.Number
description = Err.Description
Err.Clear
On Error GoTo 0
Check "Parse fails on a syntax error (&H" & Hex(number) & ")", number <> 0
Check "syntax error text (" & description & ")", InStr(description, "Line: ") = 1 Or InStr(description, "Source: ") = 1
s.Terminate

' Script files.
Set fso = CreateObject("Scripting.FileSystemObject")
path = fso.GetSpecialFolder(2) & "\scripter-" & fso.GetTempName
On Error Resume Next
s.ScriptFile = path
CheckError "missing file", &H80070002, "Kestrine.Scripter.1", "Could not open script file"
On Error GoTo 0
CheckEqual "the path is kept", s.ScriptFile, path
Set file = fso.CreateTextFile(path, True)
file.Write "Store.Item(""file"") = ""read""" & vbCrLf
file.Close
s.ScriptFile = path
fso.DeleteFile path
CheckEqual "the file's text", s.ScriptText, "Store.Item(""file"") = ""read""" & vbCrLf
s.Initialize
s.AddNamedItem "STORE", d
s.Parse
s.Run
CheckEqual "the file's script ran", d.Item("file"), "read"
s.Terminate
CheckEqual "text kept after Terminate", s.ScriptText, "Store.Item(""file"") = ""read""" & vbCrLf

Done

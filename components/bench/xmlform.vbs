' The Dictionary XML form of a nested collection (every entry a dictionary holding a
' list), driven by xmlform_bench.py, which runs each step in a process of its own:
'   write BYTES XMLFILE TEXTFILE   builds a collection whose XML form has about BYTES
'                                  characters, writes its XML and text forms to the files
'                                  (UTF-16) and prints "write CHARS XML-SECONDS"
'   read XMLFILE TEXTFILE          reads both files, then loads the XML (XML put), releases
'                                  what was loaded (teardown) and parses the text form of
'                                  the same collection (AsString put); prints "mark NAME"
'                                  lines, waiting after each until the driver has read
'                                  the process's memory, and "read PUT TEARDOWN TEXT COUNT"
Option Explicit

Const ForReading = 1
Const Unicode = -1

Function Elapsed(started)
    Elapsed = Timer - started
    If Elapsed < 0 Then Elapsed = Elapsed + 86400
End Function

Function Filled(bytes)
    Dim d, inner, list, i
    Set d = CreateObject("Kestrine.Dictionary")
    For i = 1 To bytes \ 116
        Set inner = CreateObject("Kestrine.Dictionary")
        inner("a") = i
        Set list = CreateObject("Kestrine.List")
        list.Add "x"
        list.Add "y"
        inner.Add "b", list
        d.Add "key" & (1000000 + i), inner
    Next
    Set Filled = d
End Function

Sub Save(fso, path, text)
    Dim file
    Set file = fso.CreateTextFile(path, True, True)
    file.Write text
    file.Close
End Sub

Function Contents(fso, path)
    Dim file
    Set file = fso.OpenTextFile(path, ForReading, False, Unicode)
    Contents = file.ReadAll
    file.Close
End Function

' Tells the driver where the script stands and waits until it answers by creating the
' file ACK.NAME (Wine's WScript.Sleep returns at once).
Sub Mark(name)
    WScript.Echo "mark " & name
    Do While Not fso.FileExists(args(3) & "." & name)
    Loop
End Sub

Dim fso, args, d, text, started, writeSeconds, round, seconds, xml, copy, putSeconds, teardownSeconds, textSeconds, count
Set fso = CreateObject("Scripting.FileSystemObject")
Set args = WScript.Arguments
If args(0) = "write" Then
    Set d = Filled(CLng(args(1)))
    For round = 1 To 2
        started = Timer
        text = d.XML
        seconds = Elapsed(started)
        If round = 1 Or seconds < writeSeconds Then writeSeconds = seconds
    Next
    Save fso, args(2), text
    Save fso, args(3), d.AsString
    WScript.Echo "write " & Len(text) & " " & FormatNumber(writeSeconds, 3, -1, 0, 0)
Else
    xml = Contents(fso, args(1))
    text = Contents(fso, args(2))
    ' The parser's and the classes' one-time set-up does not count.
    Set copy = CreateObject("Kestrine.Dictionary")
    copy.XML = "<r><k><a>1</a><b><list>x</list><list>y</list></b></k></r>"
    copy.AsString = "k={a=1;b=[x;y]}"
    Set copy = Nothing
    Mark "start"
    Set copy = CreateObject("Kestrine.Dictionary")
    started = Timer
    copy.XML = xml
    putSeconds = Elapsed(started)
    count = copy.Count
    Mark "loaded"
    started = Timer
    Set copy = Nothing
    teardownSeconds = Elapsed(started)
    Set copy = CreateObject("Kestrine.Dictionary")
    started = Timer
    copy.AsString = text
    textSeconds = Elapsed(started)
    If copy.Count <> count Then WScript.Echo "the two forms did not load alike"
    WScript.Echo "read " & FormatNumber(putSeconds, 3, -1, 0, 0) & " " & FormatNumber(teardownSeconds, 3, -1, 0, 0) & _
        " " & FormatNumber(textSeconds, 3, -1, 0, 0) & " " & count
End If

' Writing and parsing the Dictionary text form at two sizes, about 1 MB and 10 MB, for
' a flat text (key=value entries) and a nested one (every entry a dictionary holding a
' list). Prints the best of three seconds for each and how much longer the 10 MB text
' took: linear work takes about 10 times as long.
Option Explicit

Function Elapsed(started)
    Elapsed = Timer - started
    If Elapsed < 0 Then Elapsed = Elapsed + 86400
End Function

' A dictionary whose text form has about `bytes` characters.
Function Filled(bytes, nested)
    Dim d, inner, list, i, entryLength
    Set d = CreateObject("Kestrine.Dictionary")
    If nested Then entryLength = 31 Else entryLength = 24
    For i = 1 To bytes \ entryLength
        If nested Then
            Set inner = CreateObject("Kestrine.Dictionary")
            inner("a") = i
            Set list = CreateObject("Kestrine.List")
            list.Add "x"
            list.Add "y"
            inner.Add "b", list
            d.Add "key" & (1000000 + i), inner
        Else
            d("key" & (1000000 + i)) = "value" & (1000000 + i)
        End If
    Next
    Set Filled = d
End Function

' Writes and parses the text three times each; the best time of each counts.
Function Measure(bytes, nested, ByRef writeSeconds, ByRef parseSeconds)
    Dim d, copy, text, started, round, seconds
    Set d = Filled(bytes, nested)
    For round = 1 To 3
        started = Timer
        text = d.AsString
        seconds = Elapsed(started)
        If round = 1 Or seconds < writeSeconds Then writeSeconds = seconds
        Set copy = CreateObject("Kestrine.Dictionary")
        started = Timer
        copy.AsString = text
        seconds = Elapsed(started)
        If round = 1 Or seconds < parseSeconds Then parseSeconds = seconds
    Next
    If copy.Count <> d.Count Or copy.AsString <> text Then WScript.Echo "the text did not read back"
    Measure = Len(text)
End Function

Dim kind, nested, smallLength, bigLength, smallWrite, smallParse, bigWrite, bigParse
WScript.Echo "text", "1 MB chars", "write s", "parse s", "10 MB chars", "write s", "parse s", "write x", "parse x"
For Each kind In Array("flat", "nested")
    nested = (kind = "nested")
    smallLength = Measure(1000000, nested, smallWrite, smallParse)
    bigLength = Measure(10000000, nested, bigWrite, bigParse)
    WScript.Echo kind, smallLength, FormatNumber(smallWrite, 3), FormatNumber(smallParse, 3), _
        bigLength, FormatNumber(bigWrite, 3), FormatNumber(bigParse, 3), _
        FormatNumber(bigWrite / smallWrite, 1), FormatNumber(bigParse / smallParse, 1)
Next

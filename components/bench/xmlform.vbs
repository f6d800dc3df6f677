' Writing and reading the Dictionary XML form of a nested collection (every entry a
' dictionary holding a list) at about 1 MB and 10 MB. Prints the best of two seconds for
' each and how much longer the 10 MB document took: linear work takes about 10 times
' as long.
Option Explicit

Function Elapsed(started)
    Elapsed = Timer - started
    If Elapsed < 0 Then Elapsed = Elapsed + 86400
End Function

' A dictionary whose XML form has about `bytes` characters.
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

Function Measure(bytes, ByRef writeSeconds, ByRef readSeconds)
    Dim d, copy, text, started, round, seconds
    Set d = Filled(bytes)
    For round = 1 To 2
        started = Timer
        text = d.XML
        seconds = Elapsed(started)
        If round = 1 Or seconds < writeSeconds Then writeSeconds = seconds
        Set copy = CreateObject("Kestrine.Dictionary")
        started = Timer
        copy.XML = text
        seconds = Elapsed(started)
        If round = 1 Or seconds < readSeconds Then readSeconds = seconds
    Next
    If copy.Count <> d.Count Then WScript.Echo "the document did not read back"
    Measure = Len(text)
End Function

Dim smallLength, bigLength, smallWrite, smallRead, bigWrite, bigRead
WScript.Echo "xml", "1 MB chars", "write s", "read s", "10 MB chars", "write s", "read s", "write x", "read x"
smallLength = Measure(1000000, smallWrite, smallRead)
bigLength = Measure(10000000, bigWrite, bigRead)
WScript.Echo "nested", smallLength, FormatNumber(smallWrite, 3), FormatNumber(smallRead, 3), _
    bigLength, FormatNumber(bigWrite, 3), FormatNumber(bigRead, 3), _
    FormatNumber(bigWrite / smallWrite, 1), FormatNumber(bigRead / smallRead, 1)

' The same workload against Kestrine.Dictionary and the script host's own
' Scripting.Dictionary, in one run: add N keys (BENCH_KEYS, default 100,000), look each
' up by key, enumerate the keys, remove every other key. The two take turns for
' BENCH_ROUNDS rounds (default 5); each step's best round counts, which keeps the
' figures steady on a busy machine. Prints seconds per step and Kestrine's time as a
' multiple of Scripting's.
Option Explicit
Dim n, rounds
n = Setting("BENCH_KEYS", 100000)
rounds = Setting("BENCH_ROUNDS", 5)

' A whole number from the environment, or the fallback.
Function Setting(name, fallback)
    Dim text
    text = CreateObject("WScript.Shell").ExpandEnvironmentStrings("%" & name & "%")
    text = Replace(text, Chr(0), "")  ' Wine counts the terminating zero in the string
    If IsNumeric(text) Then Setting = CLng(text) Else Setting = fallback
End Function

Function Elapsed(started)
    Elapsed = Timer - started
    If Elapsed < 0 Then Elapsed = Elapsed + 86400  ' past midnight
End Function

Function Workload(progId)
    Dim d, i, v, k, count, started, times(3)
    Set d = CreateObject(progId)
    started = Timer
    For i = 1 To n
        d.Add "key" & i, i
    Next
    times(0) = Elapsed(started)
    started = Timer
    For i = 1 To n
        v = d("key" & i)
        If v <> i Then WScript.Echo "wrong item for key" & i & " in " & progId
    Next
    times(1) = Elapsed(started)
    started = Timer
    count = 0
    For Each k In d
        count = count + 1
    Next
    times(2) = Elapsed(started)
    If count <> n Then WScript.Echo "enumerated " & count & " keys of " & n & " in " & progId
    started = Timer
    For i = 1 To n Step 2
        d.Remove "key" & i
    Next
    times(3) = Elapsed(started)
    If d.Count <> n \ 2 Then WScript.Echo "count " & d.Count & " after removing half in " & progId
    Workload = times
End Function

Sub KeepBest(best, times)
    Dim i
    For i = 0 To 3
        If IsEmpty(best(i)) Then
            best(i) = times(i)
        ElseIf times(i) < best(i) Then
            best(i) = times(i)
        End If
    Next
End Sub

Dim steps, ours(3), theirs(3), round, i
steps = Array("add " & n & " keys", "look each up", "enumerate", "remove half")
For round = 1 To rounds
    KeepBest ours, Workload("Kestrine.Dictionary")
    KeepBest theirs, Workload("Scripting.Dictionary")
Next
WScript.Echo "step", "Kestrine s", "Scripting s", "ratio"
For i = 0 To 3
    WScript.Echo steps(i), FormatNumber(ours(i), 3), FormatNumber(theirs(i), 3), FormatNumber(ours(i) / theirs(i), 2)
Next

' Stopwatch from a script: runs add up, a second Start changes nothing, Elapsed while
' running, Reset while running, the time-stamped names and the clock. Measured times
' are asserted between the time waited and the wall-clock time that passed around the
' run (so milliseconds, not raw counter counts).
Const Source = "Kestrine.Stopwatch.1"
Dim w, first, before, after, name, re, today, started, wall

' Milliseconds of the wall clock since `since` (a Timer value), plus the clock's step.
Function WallSince(since)
    WallSince = (Timer - since) * 1000 + 20
End Function

' Wine's script host does not implement WScript.Sleep: wait on the clock instead.
Sub Wait(milliseconds)
    Dim start
    start = Timer
    Do While (Timer - start) * 1000 < milliseconds + 10
    Loop
End Sub

Set w = CreateObject("Kestrine.Stopwatch")
CheckEqual "a new stopwatch stands", w.IsRunning, 0
CheckEqual "IsRunning is a 32-bit integer", VarType(w.IsRunning), vbLong
CheckEqual "a new stopwatch is at 0", w.Elapsed, 0

started = Timer
w.Start
CheckEqual "running (VARIANT_TRUE's value)", w.IsRunning, -1
CheckEqual "IsRunning is a 32-bit integer while running", VarType(w.IsRunning), vbLong
Wait 60
w.Stop
wall = WallSince(started)
CheckEqual "stopped", w.IsRunning, 0
first = w.Elapsed
Check "the first run lasted at least 60 ms: " & first, first >= 60
Check "the first run lasted no longer than the wall clock saw (" & first & " <= " & wall & ")", first <= wall
Wait 30
CheckEqual "a stopped stopwatch keeps its time", w.Elapsed, first

w.Start
Wait 40
w.Start
Wait 40
before = w.Elapsed
CheckEqual "Elapsed leaves it running", w.IsRunning, -1
Check "Elapsed includes the current run, which the second Start did not restart", before >= first + 80
Wait 40
w.Stop
after = w.Elapsed
Check "the two runs add up", after >= first + 120
Check "the two runs took no longer than the wall clock saw (" & after & " <= " & WallSince(started) & ")", after <= WallSince(started)
w.Stop
CheckEqual "a second Stop changes nothing", w.Elapsed, after

w.Start
Wait 20
w.Reset
CheckEqual "Reset while running stops", w.IsRunning, 0
CheckEqual "Reset clears the time", w.Elapsed, 0

' YYYYMMDDhhmmssmmm between the prefix and the suffix.
Set re = New RegExp
re.Pattern = "^[0-9]{17}\.log$"
name = w.GetTimeStampedFilename()
Check "the default name " & name, re.Test(name)
CheckEqual "the default name has 21 characters", Len(name), 21
today = Year(Now) & Right("0" & Month(Now), 2) & Right("0" & Day(Now), 2)
CheckEqual "the name starts with today's date", Left(name, 8), today
re.Pattern = "^log_[0-9]{17}\.txt$"
Check "a prefix and a suffix", re.Test(w.GetTimeStampedFilename("log_", ".txt"))
re.Pattern = "^[0-9]{17}$"
Check "an empty suffix", re.Test(w.GetTimeStampedFilename("", ""))

' The clock.
Check "LocalTime is now", Abs(CDbl(w.LocalTime) - CDbl(Now)) < 3 / 86400
Check "UTCTime is within a day of it", Abs(CDbl(w.UTCTime) - CDbl(w.LocalTime)) <= 14 / 24
CheckEqual "LocalTime carries no milliseconds", Abs(CDbl(w.LocalTime) * 86400 - Int(CDbl(w.LocalTime) * 86400 + 0.5)) < 0.001, True
before = w.TickCount
Wait 50
Check "TickCount counts milliseconds", w.TickCount - before >= 40

' Moving the clock is refused here: Wine lets no program change the system time by a
' second or more (ERROR_PRIVILEGE_NOT_HELD).
On Error Resume Next
w.LocalTime = DateAdd("d", 1, Now)
CheckError "LocalTime put refused", &H80070522, Source, "Error setting date/time"
w.UTCTime = DateAdd("h", -3, w.UTCTime)
CheckError "UTCTime put refused", &H80070522, Source, "Error setting date/time"
On Error GoTo 0
Done

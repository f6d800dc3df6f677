' Stopwatch from a script: runs add up, a second Start changes nothing, Elapsed while
' running, Reset while running, the time-stamped names and the clock. Measured times
' are asserted as lower bounds only.
Const Source = "Kestrine.Stopwatch.1"
Dim w, first, before, after, name, re, today

' Wine's script host does not implement WScript.Sleep: wait on the clock instead.
Sub Wait(milliseconds)
    Dim start
    start = Timer
    Do While (Timer - start) * 1000 < milliseconds + 10
    Loop
End Sub

Set w = CreateObject("Kestrine.Stopwatch")
CheckEqual "a new stopwatch stands", w.IsRunning, False
CheckEqual "a new stopwatch is at 0", w.Elapsed, 0

w.Start
CheckEqual "running", w.IsRunning, True
Wait 60
w.Stop
CheckEqual "stopped", w.IsRunning, False
first = w.Elapsed
Check "the first run lasted at least 60 ms: " & first, first >= 60
Wait 30
CheckEqual "a stopped stopwatch keeps its time", w.Elapsed, first

w.Start
Wait 40
w.Start
Wait 40
before = w.Elapsed
CheckEqual "Elapsed leaves it running", w.IsRunning, True
Check "Elapsed includes the current run, which the second Start did not restart", before >= first + 80
Wait 40
w.Stop
after = w.Elapsed
Check "the two runs add up", after >= first + 120
w.Stop
CheckEqual "a second Stop changes nothing", w.Elapsed, after

w.Start
Wait 20
w.Reset
CheckEqual "Reset while running stops", w.IsRunning, False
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
CheckEqual "LocalTime carries no milliseconds", CDbl(w.LocalTime) * 86400 - Int(CDbl(w.LocalTime) * 86400 + 0.5) < 0.001, True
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

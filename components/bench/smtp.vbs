' SMTPMailer to the stand-in sink on 127.0.0.1 (run_with_peers.py --smtp): messages per
' second with one Send each (BENCH_MESSAGES, default 200), then one Send of a 10 MB body
' of short lines, a quarter of them starting with "." and half ending in a bare LF.
Option Explicit
Dim n, setting, m, i, started, took, line, body
setting = CreateObject("WScript.Shell").ExpandEnvironmentStrings("%BENCH_MESSAGES%")
If IsNumeric(setting) Then n = CLng(setting) Else n = 200

Function Elapsed(started)
    Elapsed = Timer - started
    If Elapsed < 0 Then Elapsed = Elapsed + 86400  ' past midnight
End Function

Set m = CreateObject("Kestrine.SMTPMailer")
m.From = "bench@example.test"
m.To.Add "sink@example.test"
m.Subject = "bench"
m.Body = "A short message." & vbCrLf & "Second line."
started = Timer
For i = 1 To n
    m.Send
Next
took = Elapsed(started)
WScript.Echo n & " messages in " & FormatNumber(took, 2) & " s: " & FormatNumber(n / took, 0) & " messages/s"

line = ".a line of text that is sent dot-stuffed" & vbCrLf & "plain line ending in a bare LF" & vbLf & _
    "another plain line of the body" & vbCrLf & "and one more, ending in a bare LF" & vbLf
body = line  ' doubled up to 10 MB (Wine's VBScript has no Join)
Do While Len(body) < 10485760
    body = body & body
Loop
body = Left(body, 10485760)
On Error Resume Next
m.Body = body
started = Timer
m.Send
If Err.Number <> 0 Then WScript.Echo "failed: " & Hex(Err.Number) & " " & Err.Description
took = Elapsed(started)
WScript.Echo "one " & FormatNumber(Len(body) / 1048576, 1) & " MB body in " & FormatNumber(took, 2) & " s"

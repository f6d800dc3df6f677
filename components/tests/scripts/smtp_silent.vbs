' A server that accepts the connection and never answers: Send gives up after its reply
' time-out of 60 s and fails.
Dim m, started, took
Set m = MailerFor("silent")
started = Timer
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "silent server", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0
took = Timer - started
If took < 0 Then took = took + 86400
Check "waited the reply time-out (" & took & " s)", took >= 59.9
Check "gave up soon after", took < 90
CheckEqual "nothing sent before the greeting", Transcript("silent"), "QUIT" & vbCrLf
Done

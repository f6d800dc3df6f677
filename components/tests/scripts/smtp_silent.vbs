' Peers that stop taking part, each held to the mailer's time-outs of 60 s: a server
' that accepts the connection and never answers (the reply time-out), and one that asks
' for the data and then reads nothing (the send time-out), so that neither holds Send
' for ever.
Dim m, started, took

Function Seconds(started)
    Seconds = Timer - started
    If Seconds < 0 Then Seconds = Seconds + 86400
End Function

Set m = MailerFor("silent")
started = Timer
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "silent server", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0
took = Seconds(started)
Check "waited the reply time-out (" & took & " s)", took >= 59.9
Check "gave up soon after", took < 90
CheckEqual "nothing sent before the greeting", Transcript("silent"), "QUIT" & vbCrLf

' A message far larger than what the socket buffers of both ends can hold.
Set m = MailerFor("noread")
m.Body = Space(48 * 1024 * 1024)
started = Timer
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s"
CheckError "server that stops reading", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0
took = Seconds(started)
Check "waited the send time-out (" & took & " s)", took >= 59.9
Check "gave up soon after the send time-out", took < 90
Done

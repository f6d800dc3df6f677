' A server that writes each RCPT reply a byte a second: every reply is whole in 26 s,
' yet three recipients take 78 s; the deadline holds for the dialogue as a whole.
Dim m, received
Set m = MailerFor("slowrcpt")
m.To.Add "c@example.test"
m.To.Add "d@example.test"
CheckSendGivesUp "server whose recipient replies trickle", m
received = Transcript("slowrcpt")
Check "gave up before DATA (" & received & ")", InStr(received, "RCPT TO") > 0 And InStr(received, "DATA") = 0
Done

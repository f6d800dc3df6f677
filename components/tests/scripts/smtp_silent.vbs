' A server that accepts the connection and never answers: Send gives up on the greeting
' after the reply deadline, not never.
Dim m
Set m = MailerFor("silent")
CheckSendGivesUp "silent server", m
CheckEqual "nothing sent before the greeting", Transcript("silent"), "QUIT" & vbCrLf
Done

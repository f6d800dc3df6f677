' A server that writes its greeting one byte a second: every receive gets a byte long
' before a receive could time out, yet the reply is not whole within the deadline, which
' holds for the reply as a whole.
Dim m
Set m = MailerFor("trickle")
CheckSendGivesUp "server that trickles its reply", m
CheckEqual "nothing sent before the greeting ended", Transcript("trickle"), "QUIT" & vbCrLf
Done

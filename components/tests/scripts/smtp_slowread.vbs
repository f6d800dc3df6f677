' A server that takes the message at 64 KiB a second: every piece gets through long
' before a send could time out, yet the whole 16 MB would take over four minutes; the
' deadline holds for the message data as a whole.
Dim m
Set m = MailerFor("slowread")
m.Body = Space(16 * 1024 * 1024)
CheckSendGivesUp "server that reads slowly", m
Done

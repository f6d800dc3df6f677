' A server that takes the message at 64 KiB a second: every piece gets through long
' before a send could time out, yet the whole 48 MB would take over ten minutes; the
' deadline holds for the message data as a whole.
Dim m
Set m = MailerFor("slowread")
m.Body = Space(48 * 1024 * 1024)
CheckSendGivesUp "server that reads slowly", m
Done

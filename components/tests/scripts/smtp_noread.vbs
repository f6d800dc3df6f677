' A server that asks for the data and then reads nothing: Send gives up after the send
' deadline. The message is far larger than what the socket buffers of both ends can hold.
Dim m
Set m = MailerFor("noread")
m.Body = Space(48 * 1024 * 1024)
CheckSendGivesUp "server that stops reading", m
Done

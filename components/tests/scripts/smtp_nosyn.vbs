' A server whose SYNs go unanswered: the connect counts against the dialogue's deadline
' (the system itself would retry for minutes).
Dim m
Set m = MailerFor("nosyn")
CheckSendGivesUp "server that drops SYNs", m
Done

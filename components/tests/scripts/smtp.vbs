' SMTPMailer against the stand-in SMTP sinks: the dialogue as the server receives it.
Dim m, crlf, text, expected, list, i
crlf = vbCrLf

' Defaults, and properties that change nothing in the message.
Set m = CreateObject("Kestrine.SMTPMailer.1")
CheckEqual "default host", m.Host, "127.0.0.1"
CheckEqual "default MIME type", m.BodyMIMEType, "text/plain"
CheckEqual "default importance", m.Importance, 1
CheckEqual "no sender", m.From, ""
Check "the To list is the same object on every read", m.To Is m.To
CheckEqual "a new To list is empty", m.To.Count, 0
m.Importance = -7
CheckEqual "importance stores any value", m.Importance, -7

' The whole dialogue of a new object (host 127.0.0.1): two To, a Cc, a Bcc; the Bcc has
' no header, each recipient its RCPT; MIME type and importance write nothing.
ForgetTranscript "normal"
m.BodyMIMEType = "text/html"
m.Cc.Add "carl@example.test"
m.Bcc.Add "hidden@example.test"
On Error Resume Next
m.Send "Sender <sender@example.test>", "ann@example.test;bob@example.test", "Greetings", "Line one" & crlf & "Line two"
CheckNoError "Send to the default host"
On Error GoTo 0
expected = "HELO computer" & crlf & _
    "MAIL FROM: <Sender <sender@example.test>>" & crlf & _
    "RCPT TO: <ann@example.test>" & crlf & "RCPT TO: <bob@example.test>" & crlf & _
    "RCPT TO: <carl@example.test>" & crlf & "RCPT TO: <hidden@example.test>" & crlf & _
    "DATA" & crlf & _
    "From: Sender <sender@example.test>" & crlf & _
    "To: ann@example.test;bob@example.test;" & crlf & _
    "Cc: carl@example.test;" & crlf & _
    "Subject: Greetings" & crlf & crlf & _
    "Line one" & crlf & "Line two" & crlf & "." & crlf & "QUIT" & crlf
CheckEqual "the whole dialogue", Transcript("normal"), expected
CheckEqual "properties keep what Send set", m.Subject, "Greetings"
CheckEqual "To list loaded from the argument", m.To.Count, 2

' A second Send sends the same message again.
ForgetTranscript "normal"
On Error Resume Next
m.Send
CheckNoError "a second Send"
On Error GoTo 0
CheckEqual "the same message again", Transcript("normal"), expected

' Dot-stuffing after line ends are made CR LF: a lone "." line, a bare LF and a bare CR
' cannot end the data early.
Set m = MailerFor("normal")
m.To.Add "ann@example.test"
m.Body = "." & crlf & "a" & vbLf & "." & vbLf & "QUIT" & vbCr & ".b" & vbCr & vbLf & "end"
On Error Resume Next
m.Send
CheckNoError "Send with dots"
On Error GoTo 0
text = Transcript("normal")
expected = "To: ann@example.test;" & crlf & crlf & ".." & crlf & "a" & crlf & ".." & crlf & "QUIT" & crlf & _
    "..b" & crlf & "end" & crlf & "." & crlf & "QUIT" & crlf
CheckEqual "body dot-stuffed", Mid(text, InStr(text, "DATA" & crlf) + 6), expected

' A refused recipient does not stop the message for the other.
Set m = MailerFor("normal")
m.To.AsString = "refused@example.test;ann@example.test"
On Error Resume Next
m.Send
CheckNoError "one recipient refused"
On Error GoTo 0
text = Transcript("normal")
Check "both recipients asked for", InStr(text, "RCPT TO: <refused@example.test>" & crlf & "RCPT TO: <ann@example.test>") > 0
Check "the message sent", InStr(text, crlf & "." & crlf & "QUIT") > 0

' No From ever set: empty angle brackets, no From header.
text = Transcript("normal")
Check "empty sender", InStr(text, "MAIL FROM: <>" & crlf) > 0
Check "no From header", InStr(text, "From: ") = 0

' Refusals of DATA and of the message, and a server that is not there.
Set m = MailerFor("refusedata")
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "DATA refused", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0
text = Transcript("refusedata")
' From DATA on (the whole transcript when DATA is missing, so that the check shows it).
i = InStr(text, "DATA" & crlf)
If i = 0 Then i = 1
CheckEqual "after a refused DATA only QUIT", Mid(text, i), "DATA" & crlf & "QUIT" & crlf

Set m = MailerFor("refusemessage")
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "message refused", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0
CheckEqual "QUIT after the refused message", Right(Transcript("refusemessage"), 15), "body" & crlf & "." & crlf & "QUIT" & crlf

' Each refusal ends the dialogue there: only QUIT follows the refused step. A 250 to DATA
' asked for no data, so the message was not taken.
Dim refusals, mode
refusals = Array( _
    Array("refusegreeting", "QUIT" & crlf), _
    Array("refusehelo", "HELO computer" & crlf & "QUIT" & crlf), _
    Array("refusemail", "HELO computer" & crlf & "MAIL FROM: <a@example.test>" & crlf & "QUIT" & crlf), _
    Array("data250", "HELO computer" & crlf & "MAIL FROM: <a@example.test>" & crlf & _
        "RCPT TO: <b@example.test>" & crlf & "DATA" & crlf & "QUIT" & crlf))
For i = 0 To UBound(refusals)
    mode = refusals(i)(0)
    Set m = MailerFor(mode)
    On Error Resume Next
    m.Send "a@example.test", "b@example.test", "s", "body"
    CheckError mode, &H80004005, "Kestrine.SMTPMailer.1", SendFailed
    On Error GoTo 0
    CheckEqual mode & ": what the server received", Transcript(mode), refusals(i)(1)
Next

Set m = CreateObject("Kestrine.SMTPMailer")
m.Host = "127.0.0.20"
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "no server", &H80004005, "Kestrine.SMTPMailer.1", SendFailed
On Error GoTo 0

' A greeting of several lines and replies that arrive in pieces: each reply is read up to
' its final line before the next command goes out.
Set m = MailerFor("split")
On Error Resume Next
m.Send "a@example.test", "b@example.test", "split replies", "body"
CheckNoError "split replies"
On Error GoTo 0
CheckEqual "whole session", Right(Transcript("split"), 15), "body" & crlf & "." & crlf & "QUIT" & crlf

' Checks before any connection: an empty host, and a line break in any header value.
Set m = CreateObject("Kestrine.SMTPMailer")
m.Host = ""
On Error Resume Next
m.Send "a@example.test", "b@example.test", "s", "body"
CheckError "empty host", &H80070057, "Kestrine.SMTPMailer.1", "An SMTP host must be specified"
On Error GoTo 0
Dim cases, field
cases = Array("From", "Subject", "To", "Cc", "Bcc", "Delimiter")
ForgetTranscript "normal"
For i = 0 To UBound(cases)
    field = cases(i)
    Set m = CreateObject("Kestrine.SMTPMailer")
    m.To.Add "ann@example.test"
    Select Case field
        Case "From": m.From = "a@example.test" & crlf & "RCPT TO: <x@example.test>"
        Case "Subject": m.Subject = "hi" & vbLf & "Bcc: x@example.test"
        Case "To": m.To.Add "x@example.test" & vbCr
        Case "Cc": m.Cc.Add "x@example.test" & vbLf & "Subject: forged"
        Case "Bcc": m.Bcc.Add "x@example.test" & crlf & "DATA"
        Case "Delimiter": m.To.Delimiter = vbLf
    End Select
    On Error Resume Next
    m.Send
    CheckError "line break in " & field, &H80070057, "Kestrine.SMTPMailer.1", _
        "A sender, subject or recipient must not contain a line break"
    On Error GoTo 0
Next
Pause 0.5
Check "no connection with a line break", Not CreateObject("Scripting.FileSystemObject").FileExists(TranscriptPath("normal"))

Done

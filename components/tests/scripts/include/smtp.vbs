' Helpers of the mailer's scripts: the sink's recorded sessions, one file per mode.
Function TranscriptPath(mode)
    TranscriptPath = Peer("smtp_transcripts") & "\" & mode & ".txt"
End Function

Sub ForgetTranscript(mode)
    Dim fso
    Set fso = CreateObject("Scripting.FileSystemObject")
    If fso.FileExists(TranscriptPath(mode)) Then fso.DeleteFile TranscriptPath(mode)
End Sub

' The bytes the sink received in its last session in this mode; it writes them when the
' client has gone, which may be just after Send returned ("" after 5 s without one).
Function Transcript(mode)
    Dim fso, waited, file
    Set fso = CreateObject("Scripting.FileSystemObject")
    Transcript = ""
    For waited = 1 To 100
        If fso.FileExists(TranscriptPath(mode)) Then
            Set file = fso.OpenTextFile(TranscriptPath(mode), 1)
            If Not file.AtEndOfStream Then Transcript = file.ReadAll
            file.Close
            Exit Function
        End If
        Pause 0.05
    Next
End Function

' Wine's WScript.Sleep returns at once: wait on the clock instead.
Sub Pause(seconds)
    Dim deadline
    deadline = Timer + seconds
    Do While Timer < deadline And Timer > deadline - 86000
    Loop
End Sub

' A mailer aimed at the sink of one mode, with its transcript cleared.
Function MailerFor(mode)
    ForgetTranscript mode
    Set MailerFor = CreateObject("Kestrine.SMTPMailer")
    MailerFor.Host = Peer("smtp_" & mode)
End Function

Const SendFailed = "E-mail message failed to send"

' Seconds since `started` (a Timer value), across midnight too.
Function Seconds(started)
    Seconds = Timer - started
    If Seconds < 0 Then Seconds = Seconds + 86400
End Function

' A message to a peer that holds the dialogue up: Send fails as any failed dialogue does,
' once the dialogue's 60 s deadline has passed, and soon after it.
Sub CheckSendGivesUp(label, m)
    Dim started, took
    m.From = "a@example.test"
    m.To.Add "b@example.test"
    m.Subject = "s"
    If m.Body = "" Then m.Body = "body"
    started = Timer
    On Error Resume Next
    m.Send
    CheckError label, &H80004005, "Kestrine.SMTPMailer.1", SendFailed
    On Error GoTo 0
    took = Seconds(started)
    Check label & ": waited the 60 s deadline (" & took & " s)", took >= 59.9
    Check label & ": gave up soon after it", took < 90
End Sub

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

' Helpers of the web fetcher's scripts.
Function Url(path)
    Url = "http://127.0.0.1:" & Peer("http") & path
End Function

' A fetcher connected to a path of the plain stand-in server.
Function Fetched(path)
    Set Fetched = CreateObject("Kestrine.URLCapture")
    Fetched.URL = Url(path)
    CheckEqual "connect " & path, Fetched.Connect, True
End Function

' How many requests for `path` the stand-in servers have recorded.
Function RequestCount(path)
    Dim file, fields
    RequestCount = 0
    Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(Peer("http_requests"), 1)
    Do While Not file.AtEndOfStream
        fields = Split(file.ReadLine, vbTab)
        If UBound(fields) >= 1 Then
            If fields(1) = path Then RequestCount = RequestCount + 1
        End If
    Loop
    file.Close
End Function

' After a statement run under On Error Resume Next: the error, with a description that
' starts with `text` (the system's text of the error may follow). Clears the error.
Sub CheckErrorStart(name, number, text)
    Dim detail
    detail = ""
    If Err.Number <> number Then detail = "number &H" & Hex(number) & " expected, got &H" & Hex(Err.Number) & " (" & Err.Description & ")"
    If detail = "" And Err.Source <> "Kestrine.URLCapture.1" Then detail = "source " & Err.Source
    If detail = "" And Left(Err.Description, Len(text)) <> text Then detail = "description """ & Err.Description & """"
    vlnResult name, detail = "", detail
    Err.Clear
End Sub

' One header field (3 Authorization, 4 Proxy-Authorization, 5 X-Extra) of every request
' for `path` the stand-in servers recorded, in order, joined by "|".
Function RequestFields(path, index)
    Dim file, fields
    RequestFields = ""
    Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(Peer("http_requests"), 1)
    Do While Not file.AtEndOfStream
        fields = Split(file.ReadLine, vbTab)
        If UBound(fields) >= index Then
            If fields(1) = path Then
                If RequestFields <> "" Then RequestFields = RequestFields & "|"
                RequestFields = RequestFields & fields(index)
            End If
        End If
    Loop
    file.Close
End Function

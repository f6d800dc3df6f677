' URLCapture against the stand-in web servers on 127.0.0.1.
Dim c, v, i, cases, element, text, path, fso, file

' Properties.
Set c = CreateObject("Kestrine.URLCapture.1")
CheckEqual "default method", c.Method, "GET"
CheckEqual "default agent", c.AgentName, "Kestrine.URLCapture Agent"
CheckEqual "default timeout", c.ConnectTimeout, 20000
CheckEqual "default retries", c.ConnectRetries, 1
CheckEqual "default backoff", c.ConnectBackoff, 2000
CheckEqual "cached reads allowed", c.AllowCachedRead, True
CheckEqual "nothing to read", c.EOF, True
CheckEqual "no tag", c.IsHtmlTag, False
On Error Resume Next
c.Method = "DELETE"
CheckError "DELETE refused", &H80004001, "Kestrine.URLCapture.1", "Specified Method is not supported (must be GET, POST, or PUT)."
CheckEqual "the refused method is kept", c.Method, "DELETE"
c.Method = "post"
CheckNoError "post in lower case"
c.ConnectTimeout = 0
CheckError "timeout 0", &H80070005, "Kestrine.URLCapture.1", "Can't set ConnectTimeout to zero or negative"
c.ConnectRetries = -1
CheckError "retries -1", &H80070005, "Kestrine.URLCapture.1", "Can't set ConnectRetries to less than zero"
c.ConnectBackoff = -1
CheckError "backoff -1", &H80070005, "Kestrine.URLCapture.1", "Can't set ConnectBackoff to less than zero"
v = c.Connect
CheckError "no URL", &H8002000F, "Kestrine.URLCapture.1", "A URL must be specified"
v = c.ReadLine
CheckError "read while disconnected", &H80004004, "Kestrine.URLCapture.1", "Not connected."
On Error GoTo 0
CheckEqual "the kept timeout", c.ConnectTimeout, 20000

' Lines keep their CR LF; the last line ends the connection.
Set c = Fetched("/page/lines")
CheckEqual "connected", c.EOF, False
CheckEqual "first line", c.ReadLine, "a" & vbCrLf
CheckEqual "last line", c.ReadLine, "b"
CheckEqual "disconnected at the end", c.EOF, True
On Error Resume Next
v = c.ReadLine
CheckError "after the end", &H80004004, "Kestrine.URLCapture.1", "Not connected."
On Error GoTo 0
Set c = Fetched("/page/endlf")
CheckEqual "line one", c.ReadLine, "one" & vbLf
CheckEqual "line two", c.ReadLine, "two" & vbLf
CheckEqual "still connected before the end is seen", c.EOF, False
CheckEqual "the end", c.ReadLine, ""
CheckEqual "then disconnected", c.EOF, True
Set c = Fetched("/page/nul")
CheckEqual "a line is cut at a NUL byte", c.ReadLine, "x"

' A 404 still connects: its page is what is read.
Set c = Fetched("/missing")
CheckEqual "the error page", c.ReadLine, "<html>not here</html>" & vbLf

' Tags and text runs.
Set c = Fetched("/page/html")
cases = Array( _
    Array("<p>", True), Array("Hi", False), Array("</p>", True), _
    Array("<!-- a > b -- > c -->", True), Array("text" & vbLf, False), Array("more", False), _
    Array("<br class=x>", True), Array("<a   href=y>", True), Array("end", False))
For i = 0 To UBound(cases)
    element = c.ReadElement
    CheckEqual "element " & i, element, cases(i)(0)
    CheckEqual "element " & i & " is a tag", c.IsHtmlTag, cases(i)(1)
Next
CheckEqual "elements end the connection", c.EOF, True

' POST: the form content type is added to Headers and sent with the body.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = Url("/echo")
c.Method = "POST"
c.Headers = "X-Extra: 1" & vbCrLf
c.PostData = "a=1&b=2"
CheckEqual "post connects", c.Connect, True
CheckEqual "method sent", c.ReadLine, "POST" & vbLf
CheckEqual "content type sent", c.ReadLine, "application/x-www-form-urlencoded" & vbLf
CheckEqual "body sent", c.ReadLine, "a=1&b=2"
CheckEqual "Headers keeps the added line", c.Headers, "Content-Type: application/x-www-form-urlencoded" & vbCrLf & "X-Extra: 1" & vbCrLf
c.Headers = "Content-Type: text/plain" & vbCrLf
c.Method = "PUT"
CheckEqual "put connects", c.Connect, True
CheckEqual "put sent", c.ReadLine, "PUT" & vbLf
CheckEqual "own content type kept", c.ReadLine, "text/plain" & vbLf

' A page that always answers 401.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = Url("/auth")
On Error Resume Next
v = c.Connect
CheckErrorStart "401 without credentials", &H80070005, "Access was denied, valid authorization for page is required"
CheckEqual "one request without credentials", RequestCount("/auth"), 1
c.UserName = "user"
c.Password = "wrong"
v = c.Connect
CheckErrorStart "401 three times", &H80070005, "Access was denied (authorization failed 3 times)"
On Error GoTo 0
CheckEqual "disconnected after the failure", c.EOF, True
v = RequestCount("/auth") - 1
Check "at least three more requests with credentials (" & v & ")", v >= 3

' Parts longer than their buffers are refused, not cut.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = Url("/" & String(2048, "p"))
On Error Resume Next
v = c.Connect
CheckErrorStart "path too long", &H8007007A, "Unable to parse URL"
c.URL = Url("/page/lines")
c.UserName = String(64, "u")
v = c.Connect
CheckErrorStart "user name too long", &H8007007A, "Unable to parse URL"
On Error GoTo 0
CheckEqual "nothing requested with a long path", RequestCount("/" & String(2048, "p")), 0

' WriteToFile after ReadLine: the lines handed out stay out, the rest is written whole.
Set fso = CreateObject("Scripting.FileSystemObject")
path = fso.GetSpecialFolder(2) & "\urlcapture-" & fso.GetTempName
Set c = Fetched("/big")
CheckEqual "first big line", c.ReadLine, "line 00000" & vbCrLf
CheckEqual "second big line", c.ReadLine, "line 00001" & vbCrLf
c.WriteToFile path
CheckEqual "disconnected after writing", c.EOF, True
Set file = fso.OpenTextFile(path, 1)
text = file.ReadAll
file.Close
fso.DeleteFile path
CheckEqual "file size", Len(text), 19998 * 12
CheckEqual "file starts after the lines read", Left(text, 12), "line 00002" & vbCrLf
CheckEqual "file ends with the last line", Right(text, 12), "line 19999" & vbCrLf
On Error Resume Next
c.WriteToFile path
CheckError "write while disconnected", &H80004004, "Kestrine.URLCapture.1", "Not connected."
On Error GoTo 0

' An https server whose certificate comes from a CA the system does not trust.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = "https://localhost:" & Peer("https") & "/page/lines"
On Error Resume Next
v = c.Connect
Check "a WinInet security error (&H" & Hex(Err.Number) & ")", (Err.Number And &HFFFFFF00) = &H80072F00
CheckErrorStart "untrusted certificate", Err.Number, "Unable to submit request"
Check "untrusted certificate refused", v <> True
On Error GoTo 0
CheckEqual "untrusted server not connected", c.EOF, True

Done

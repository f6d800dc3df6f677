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

' A line that is only a line feed reads as null; an element that is only one is kept.
Set c = Fetched("/page/blank")
cases = Array("x" & vbLf, "", "y<p>" & vbLf, "", "</p>")
For i = 0 To UBound(cases)
    CheckEqual "line " & i & " of the blank page", c.ReadLine, cases(i)
Next
Set c = Fetched("/page/blank")
cases = Array("x" & vbLf, vbLf, "y", "<p>", "</p>")
For i = 0 To UBound(cases)
    CheckEqual "element " & i & " of the blank page", c.ReadElement, cases(i)
Next
CheckEqual "the blank page's end", c.ReadElement, ""
CheckEqual "the blank page read to its end", c.EOF, True

' Setting URL ends the connection.
Set c = Fetched("/page/lines")
c.URL = Url("/page/endlf")
CheckEqual "a new URL disconnects", c.EOF, True
On Error Resume Next
v = c.ReadLine
CheckError "nothing to read after a new URL", &H80004004, "Kestrine.URLCapture.1", "Not connected."
On Error GoTo 0

' A connection reset in the middle of the body: the bytes before it are not handed out
' as a line, and the fetcher is disconnected.
Set c = Fetched("/reset")
v = Empty
On Error Resume Next
v = c.ReadLine
Check "a failed read is an error (&H" & Hex(Err.Number) & ")", Err.Number <> 0 And (Err.Number And &HFFFF0000) = &H80070000
CheckErrorStart "a failed read", Err.Number, "Unexpected error reading from URL"
On Error GoTo 0
Check "no partial line from a failed read", IsEmpty(v)
CheckEqual "disconnected after a failed read", c.EOF, True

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
c.Headers = "X-Extra: 1" & vbCrLf
v = c.Connect
CheckErrorStart "401 three times", &H80070005, "Access was denied (authorization failed 3 times)"
On Error GoTo 0
CheckEqual "disconnected after the failure", c.EOF, True
' Three sends; WinInet may answer a challenge once more itself within a send, with the
' credentials set, so each send is at most two requests.
v = RequestCount("/auth") - 1
Check "three to six more requests with credentials (" & v & ")", v >= 3 And v <= 6
text = RequestFields("/auth", 3)
CheckEqual "the credentials reached the server", Mid(text, InStrRev(text, "|") + 1), "Basic dXNlcjp3cm9uZw=="
' The extra header went out once with each request, not once more on every retry.
text = RequestFields("/auth", 5)
CheckEqual "the extra header on every request, once", text, "-" & Replace(Space(v), " ", "|1")

' Credentials reach the server as the Authorization it checks; a server that accepts
' them answers at once.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = Url("/auth/ok")
c.UserName = "user"
c.Password = "secret"
CheckEqual "credentials accepted", c.Connect, True
CheckEqual "the page behind them", c.ReadLine, "welcome"
text = RequestFields("/auth/ok", 3)
CheckEqual "the server received the credentials last", Mid(text, InStrRev(text, "|") + 1), "Basic dXNlcjpzZWNyZXQ="
Check "at most two sends of two requests for the page (" & text & ")", RequestCount("/auth/ok") <= 4

' Through a proxy that asks for its own credentials: refused without them, and with them
' they reach the proxy as its Proxy-Authorization.
Set c = CreateObject("Kestrine.URLCapture")
c.ProxyHost = "127.0.0.1:" & Peer("http")
c.URL = "http://proxied.test/page/lines"
On Error Resume Next
v = c.Connect
CheckErrorStart "407 without proxy credentials", &H80070005, "Access was denied, valid authorization for proxy is required"
On Error GoTo 0
' (WinInet names the port in the request line it sends to a proxy.)
CheckEqual "one request through the proxy", RequestCount("http://proxied.test:80/page/lines"), 1
c.ProxyUserName = "proxyuser"
c.ProxyPassword = "proxysecret"
CheckEqual "proxy credentials accepted", c.Connect, True
CheckEqual "the page through the proxy", c.ReadLine, "a" & vbCrLf
text = RequestFields("http://proxied.test:80/page/lines", 4)
CheckEqual "the proxy received its credentials", Mid(text, InStrRev(text, "|") + 1), "Basic cHJveHl1c2VyOnByb3h5c2VjcmV0"
Check "at most two sends of two requests more (" & text & ")", RequestCount("http://proxied.test:80/page/lines") <= 5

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
CheckEqual "no file written while disconnected", fso.FileExists(path), False

'' https: the test CA is trusted in the prefix for this script (with_trusted_ca.py), so
' the server with its certificate for localhost answers; a self-signed certificate, one
' for another host and an expired one are refused before any request is sent.
Set c = CreateObject("Kestrine.URLCapture")
c.URL = "https://localhost:" & Peer("https") & "/page/lines"
CheckEqual "trusted https connects", c.Connect, True
CheckEqual "trusted https page", c.ReadLine, "a" & vbCrLf
cases = Array("https_selfsigned", "https_otherhost", "https_expired")
For i = 0 To UBound(cases)
    Set c = CreateObject("Kestrine.URLCapture")
    c.URL = "https://localhost:" & Peer(cases(i)) & "/page/lines?" & cases(i)
    On Error Resume Next
    v = c.Connect
    Check cases(i) & ": a WinInet security error (&H" & Hex(Err.Number) & ")", (Err.Number And &HFFFFFF00) = &H80072F00
    CheckErrorStart cases(i) & " refused", Err.Number, "Unable to submit request"
    Check cases(i) & " not connected", v <> True
    On Error GoTo 0
    CheckEqual cases(i) & ": EOF", c.EOF, True
    CheckEqual cases(i) & ": nothing requested", RequestCount("/page/lines?" & cases(i)), 0
Next

Done

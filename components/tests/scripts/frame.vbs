'' All 21 classes by both ProgIDs, and the error info a script sees from each class.
Dim classes, e, o, v
classes = Array( _
    Array("Kestrine.Dictionary", "IDictionary"), _
    Array("Kestrine.List", "IList"), _
    Array("Kestrine.Trace", "ITrace"), _
    Array("Kestrine.Crypto", "ICrypto"), _
    Array("Kestrine.Base64Encode", "IBase64Encode"), _
    Array("Kestrine.QPEncode", "IQPEncode"), _
    Array("Kestrine.MSCrypto", "IMSCrypto"), _
    Array("Kestrine.Formatter", "IFormatter"), _
    Array("Kestrine.Database", "IDatabase"), _
    Array("Kestrine.WebUI", "IWebUI"), _
    Array("Kestrine.WebForm", "IWebForm"), _
    Array("Kestrine.MemFile", "IMemFile"), _
    Array("Kestrine.Stopwatch", "IStopwatch"), _
    Array("Kestrine.Registry", "IRegistry"), _
    Array("Kestrine.EventLog", "IEventLog"), _
    Array("Kestrine.Creator", "ICreator"), _
    Array("Kestrine.NTUser", "INTUser"), _
    Array("Kestrine.NTGroup", "INTGroup"), _
    Array("Kestrine.SMTPMailer", "ISMTPMailer"), _
    Array("Kestrine.URLCapture", "IURLCapture"), _
    Array("Kestrine.Scripter", "IScripter"))
CheckEqual "the class table's size", UBound(classes) + 1, 21
For Each e In classes
    Set o = CreateObject(e(0))
    CheckEqual "create " & e(0), TypeName(o), e(1)
    Set o = CreateObject(e(0) & ".1")
    CheckEqual "create " & e(0) & ".1", TypeName(o), e(1)
Next

On Error Resume Next
Set o = CreateObject("Kestrine.Mailbox")
Check "a name that is no class of the library is not registered", Err.Number <> 0
Err.Clear
On Error GoTo 0

' Each failure names the versioned ProgID and the string-table text; table of
' (object, statement, number, source, description).
Dim d, l, keys, items
Set d = CreateObject("Kestrine.Dictionary")
Set l = CreateObject("Kestrine.List")
d("k") = 1
Set keys = d.Keys
Set items = d.Items
On Error Resume Next
keys(1) = "x"
CheckError "string 101", &H80070005, "Kestrine.List.1", "The List object is in a locked state and cannot be updated"
items.Add "x"
CheckError "string 102", &H80070005, "Kestrine.List.1", "The List object is in a locked state and items cannot be added or removed"
v = l(1)
CheckError "string 103", &H8002000B, "Kestrine.List.1", "Index out of range 1 to object.Count"
l(-5) = 1
CheckError "string 104", &H8002000B, "Kestrine.List.1", "Negative index is not valid"
d.Add "K", 2
CheckError "string 105", &H80070005, "Kestrine.Dictionary.1", "Key already exists in the dictionary"
d.Remove "nothere"
CheckError "string 106", &H8002000B, "Kestrine.Dictionary.1", "Key does not exist in the dictionary"
d.Delimiter = ""
CheckError "a fixed text", &H8002000F, "Kestrine.Dictionary.1", "Delimiter cannot be an empty string"
l.Delimiter = ""
CheckError "the same text from List", &H8002000F, "Kestrine.List.1", "Delimiter cannot be an empty string"
On Error GoTo 0

Done

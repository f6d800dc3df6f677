' WebUI.R2D from a script: an ASP request (the test stand-in "VlnTest.AspRequest") and
' records of the test database into Dictionaries, selective and renamed fields, and
' the way into WebForm and DBStorage.
Dim ui, rq, d, db, rs, html

Function NewRequest()
    Set NewRequest = CreateObject("VlnTest.AspRequest")
End Function

Set ui = CreateObject("Kestrine.WebUI")
Set rq = NewRequest()
rq.Add "QueryString", "id", "7"
rq.Add "Form", "Name", "Bob"
rq.Add "Form", "Color", "red"
rq.Add "Form", "Color", "blue"
Set d = ui.R2D(rq)
CheckEqual "fields", d.Count, 3
CheckEqual "query string first", d.Keys(1), "id"
CheckEqual "query field", d("id"), "7"
CheckEqual "form field", d("Name"), "Bob"
Check "multi-valued field", IsObject(d("Color"))
CheckEqual "nested name", d("Color").Name, "Color"
CheckEqual "nested keys", d("Color").Keys(1) & "," & d("Color").Keys(2), "red,blue"
CheckEqual "nested items", d("Color")("blue"), "blue"

Set d = ui.R2D(rq, "Name=CustomerName")
CheckEqual "selective", d.Count, 1
CheckEqual "renamed", d("CustomerName"), "Bob"
Set d = ui.R2D(rq, "Name;id")
CheckEqual "selective list", d.Keys(1) & "," & d.Keys(2), "id,Name"
Set d = ui.R2D(rq.Form)
CheckEqual "one collection", d.Count, 2
' SelectiveFields as a Dictionary: its keys select, its items rename. (Its delimiter is
' not the field delimiter, so its text form would select otherwise.)
Dim sel
Set sel = CreateObject("Kestrine.Dictionary")
sel.Delimiter = "|"
sel("Name") = "Who"
sel("Color") = "Colors"
Set d = ui.R2D(rq, sel)
CheckEqual "selective Dictionary", d.Count, 2
CheckEqual "selective Dictionary keys", d.Keys(1) & "," & d.Keys(2), "Who,Colors"
CheckEqual "selective Dictionary value", d("Who"), "Bob"
CheckEqual "selective Dictionary nested", d("Colors").Count, 2

' A field in both collections: the query string's value stays, the rest is copied.
Set rq = NewRequest()
rq.Add "QueryString", "Name", "FromQuery"
rq.Add "Form", "Name", "FromForm"
rq.Add "Form", "City", "Oslo"
rq.Add "Form", "Tag", "a"
rq.Add "Form", "Tag", "a"
rq.Add "Form", "Tag", "b"
Set d = ui.R2D(rq)
CheckEqual "first value stays", d("Name"), "FromQuery"
CheckEqual "later fields copied", d("City"), "Oslo"
CheckEqual "a value sent twice kept once", d("Tag").Count, 2

On Error Resume Next
Set d = ui.R2D(CreateObject("Kestrine.Dictionary"))
CheckError "not a request", &H80070057, "Kestrine.WebUI.1", "Parameter must be an ADO Recordset or an ASP Request object."
Set d = ui.R2D(rq, Null)
CheckError "selective without text", &H80070057, "Kestrine.WebUI.1", "SelectiveFields parameter can be a Dictionary object or a string of name=value pairs."
On Error GoTo 0

' Records of the test database.
Set db = NewDatabase()
Set rs = OpenRecords(db, "select ID, Name, City from People order by ID")
Set d = ui.R2D(rs)
CheckEqual "record fields", d.Count, 3
CheckEqual "record values", d("ID") & "/" & d("Name") & "/" & d("City"), "1/Ann/Oslo"
Set d = ui.R2D(rs, "Name=Who")
CheckEqual "record renamed", d("Who") & d.Count, "Ann1"
Set rs = OpenRecords(db, "select ID, Name from People where 1 = 0")
Set d = ui.R2D(rs)
CheckEqual "no record: names with Empty", d.Count & IsEmpty(d("Name")), "2True"
Set rs = OpenRecords(db, "select Name, Name from People")
On Error Resume Next
Set d = ui.R2D(rs)
Check "repeated column", Err.Number <> 0 And Err.Source = "Kestrine.WebUI.1" And Err.Description = "Error processing Recordset data!"
Err.Clear
On Error GoTo 0

' The delimiter reaches the form; a request fills the form and is stored.
ui.FieldDelimiter = ","
CheckEqual "form delimiter", ui.Form.FieldDelimiter, ","
Set rq = NewRequest()
rq.Add "Form", "ID", ""
rq.Add "Form", "Name", "Req"
rq.Add "Form", "City", "Molde"
Set d = ui.R2D(rq, "ID,Name,City")
CheckEqual "selective at commas", d.Count, 3
Set ui.Form.Fields = d
CheckEqual "form shows the request", ui.Form.TextField("City"), "<INPUT TYPE=""TEXT"" ID=""City"" NAME=""City"" VALUE=""Molde"">"
Set rs = db.DBStorage(d, "People", "ID", True)
CheckEqual "stored from a request", rs("Name").Value & d("ID"), "Req3"
Set ui.Form = CreateObject("Kestrine.WebForm")
CheckEqual "a new form keeps its delimiter", ui.Form.FieldDelimiter, ";"
ui.FieldDelimiter = ""
CheckEqual "empty delimiter", ui.FieldDelimiter, ";"

Done

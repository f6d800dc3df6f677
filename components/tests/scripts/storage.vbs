' DBStorage from a script against People (Ann 1, Bob 2), Odd and Tags; database_test.py
' reads the rows and the statement log afterwards.
Dim db, d, rs, c, t, before

Set db = NewDatabase()

' Insert with an identity read back into the caller's Dictionary.
Set d = NewDictionary()
d("Name") = "O'Brien"
d("City") = "Cork"
d("ID") = ""
Set rs = db.DBStorage(d, "People", "ID", True)
CheckEqual "identity read back", d("ID"), 3
CheckEqual "stored record", rs("Name").Value & "/" & rs("City").Value & "/" & rs("ID").Value, "O'Brien/Cork/3"
CheckEqual "one record", rs.RecordCount, 1
Check "disconnected", rs.ActiveConnection Is Nothing

' Update of that row: the identity column is not written.
d("City") = "Dublin"
Set rs = db.DBStorage(d, "People", "ID", True)
CheckEqual "updated", rs("City").Value, "Dublin"
CheckEqual "same identity", d("ID"), 3
' Nothing to set but the identity, or keys that name no column (a misspelling): the
' caller's values would be dropped, so the call fails and nothing is written.
On Error Resume Next
Set rs = db.DBStorage("ID=3", "People", "ID", True)
CheckError "identity only", ProviderError, DatabaseSource, "No fields to update!"
Set rs = db.DBStorage("ID=3;Ctiy=Galway", "People", "ID", True)
CheckError "misspelled key beside the identity", ProviderError, DatabaseSource, "No fields to update!"
On Error GoTo 0
' Numbers written bare.
Set rs = db.DBStorage("ID=3;Age=1E3;Score=-3.5", "People", "ID", True)
CheckEqual "exponent", rs("Age").Value, 1000
CheckEqual "negative decimal", rs("Score").Value, -3.5

' Without the identity option the where fields are part of the update.
Set rs = db.DBStorage("ID=1;Name=Ann;City=Trondheim;Age=31", "People", "ID")
CheckEqual "update without identity", rs("City").Value & rs("Age").Value, "Trondheim31"
' A key that names no column is left out; it cannot reach the statement.
Set d = NewDictionary()
d("ID") = 1
d("Name] = 'Hacked', [City") = "x"
Set rs = db.DBStorage(d, "People", "ID")
CheckEqual "odd key ignored", rs("Name").Value, "Ann"

' Translations: caller's key to column, both ways, as text and as a Dictionary.
Set rs = db.DBStorage("ID=;FormName=Zed", "People", "ID", True, "FormName=Name")
CheckEqual "translated insert", rs("Name").Value, "Zed"
Set t = NewDictionary()
t("FormCity") = "City"
Set rs = db.DBStorage("ID=4;FormCity=Tromso", "People", "ID", True, t)
CheckEqual "translated update", rs("Name").Value & "/" & rs("City").Value, "Zed/Tromso"
Set d = NewDictionary()
d("Key") = ""
d("Name") = "Keyed"
Set rs = db.DBStorage(d, "People", "Key", True, "Key=ID")
CheckEqual "translated identity key", d("Key"), 5
CheckEqual "translated where", rs("Name").Value, "Keyed"

' A translation names the column in another letter case: the column found in the table
' still maps back to the caller's key.
Set rs = db.DBStorage("ID=1;Person=Annie", "People", "ID", False, "Person=NAME")
CheckEqual "translation in capitals", rs("Name").Value, "Annie"
Set rs = db.DBStorage("ID=1;Person=Ann", "People", "ID", False, "Person=name")
CheckEqual "translation in small letters", rs("Name").Value, "Ann"

' Dates, GUIDs and the words True and False: a date and a GUID as quoted text (the date
' in the platform's own text form), the words bare in a boolean column.
Dim born, token
born = DateSerial(2024, 2, 29) + TimeSerial(13, 2, 3)
token = "{6B29FC40-CA47-1067-B31D-00DD010662DA}"
Set d = NewDictionary()
d("ID") = 1
d("Born") = born
d("Token") = token
d("Active") = "True"
Set rs = db.DBStorage(d, "Kinds", "ID")
CheckEqual "date stored as its text", rs("Born").Value, CStr(born)
CheckEqual "GUID stored", rs("Token").Value, token
CheckEqual "True stored", rs("Active").Value, True
Set rs = db.DBStorage("ID=2;Active=fALSE", "Kinds", "ID")
CheckEqual "False in any letter case", rs("Active").Value, False

' A value holding SQL is stored as text.
Set d = NewDictionary()
d("ID") = ""
d("Name") = "x'); DELETE FROM People; --"
Set rs = db.DBStorage(d, "People", "ID", True)
CheckEqual "injection stored", rs("Name").Value, "x'); DELETE FROM People; --"

' Names holding SQL stay one name: the database refuses them, nothing else runs.
On Error Resume Next
Set d = NewDictionary()
d("ID] IS NOT NULL OR [ID") = "1"
d("Name") = "Evil"
Set rs = db.DBStorage(d, "People", "ID] IS NOT NULL OR [ID")
CheckError "where field with SQL", ProviderError, ProviderSource, Empty
Set rs = db.DBStorage("ID=1;Name=Mallory", "People; DELETE FROM People", "ID")
CheckError "table with SQL", ProviderError, ProviderSource, Empty
Set rs = db.DBStorage("ID=1;Name=Mallory", "People] ; DELETE FROM [People", "ID")
CheckError "table with brackets and SQL", ProviderError, ProviderSource, Empty
' The database's own refusal comes with its text; the row is not stored.
Set rs = db.DBStorage("ID=;Name=", "People", "ID", True)
CheckError "not null refused", ProviderError, ProviderSource, Empty
Set rs = db.DBStorage("ID=", "People", "ID", True)
CheckError "nothing to insert", ProviderError, DatabaseSource, "No fields to insert!"
On Error GoTo 0

' A column name with a closing bracket, and a table named in two parts.
Set rs = db.DBStorage("ID=1;we]ird=after", "Odd", "ID")
CheckEqual "bracket in a column name", rs("we]ird").Value, "after"
Set rs = db.DBStorage("ID=2;Name=Bob", "main.People", "ID")
CheckEqual "owner and table", rs("City").Value, "Bergen"

' The Connection argument: an object (left open), a DSN, an alias.
Set c = db.NewConnection()
Set rs = db.DBStorage("Tag=a'b;Label=first", "Tags", "Tag", False, Empty, c)
CheckEqual "text key inserted", rs("Label").Value, "first"
CheckEqual "given connection stays open", c.State, 1
Set rs = db.DBStorage("Tag=a'b;Label=second", "Tags", "Tag", False, Empty, Env("KESTRINE_TEST_DSN"))
CheckEqual "through a DSN", rs("Label").Value, "second"
db.Alias.Item("store") = ConnectString()
Set rs = db.DBStorage("Tag=a'b;Label=quoted key", "Tags", "Tag", False, Empty, "store")
CheckEqual "through an alias", rs("Label").Value, "quoted key"

Done

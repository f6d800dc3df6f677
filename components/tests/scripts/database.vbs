' Database from a script: settings, aliases, the three factories and the forms of their
' Connection argument, code dictionaries, and data sources that cannot be reached.
Dim db, c, cmd, rs, d, started

' Settings and their defaults.
Set db = CreateObject("Kestrine.Database")
CheckEqual "DataSource starts empty", db.DataSource, ""
CheckEqual "ConnectTimeout default", db.ConnectTimeout, 15
CheckEqual "CommandTimeout default", db.CommandTimeout, 30
db.ConnectTimeout = 0
CheckEqual "ConnectTimeout 0", db.ConnectTimeout, 15
db.ConnectTimeout = 20
CheckEqual "ConnectTimeout 20", db.ConnectTimeout, 20
db.ConnectTimeout = -1
CheckEqual "ConnectTimeout -1", db.ConnectTimeout, 15
db.CommandTimeout = -5
CheckEqual "CommandTimeout -5", db.CommandTimeout, 30
db.CommandTimeout = 45
CheckEqual "CommandTimeout 45", db.CommandTimeout, 45
db.DataSource = "x"
db.DataSource = ""
CheckEqual "DataSource emptied", db.DataSource, ""
Check "Alias is one Dictionary", db.Alias Is db.Alias
CheckEqual "Alias starts empty", db.Alias.Count, 0

' NewConnection: open, with this object's time-outs.
db.ConnectTimeout = 7
db.CommandTimeout = 9
Set c = db.NewConnection(ConnectString())
CheckEqual "connection open", c.State, 1
CheckEqual "connection string", c.ConnectionString, ConnectString()
CheckEqual "connect time-out passed on", c.ConnectionTimeout, 7
CheckEqual "command time-out passed on", c.CommandTimeout, 9

' Aliases: one level, case-insensitive by default.
db.Alias.Item("main") = ConnectString()
db.Alias.Item("chain") = "main"
CheckEqual "alias opens its connection string", db.NewConnection("main").ConnectionString, ConnectString()
CheckEqual "alias any case", db.NewConnection("MAIN").State, 1
db.DataSource = "main"
CheckEqual "DataSource names an alias", db.NewConnection().ConnectionString, ConnectString()
On Error Resume Next
Set c = db.NewConnection("chain")
CheckError "an alias of an alias is not followed", ProviderError, ProviderSource, Empty
On Error GoTo 0
CheckEqual "a DSN", db.NewConnection(Env("KESTRINE_TEST_DSN")).State, 1

' NewCommand and NewRecordset with the three forms of Connection.
Set c = db.NewConnection()
Set cmd = db.NewCommand(c)
Check "command bound to the given connection", cmd.ActiveConnection Is c
Set cmd = db.NewCommand()
CheckEqual "command on a new connection", cmd.ActiveConnection.State, 1
Check "command not on the other", Not (cmd.ActiveConnection Is c)
Set cmd = db.NewCommand("main")
CheckEqual "command from an alias", cmd.ActiveConnection.ConnectionString, ConnectString()
Set rs = db.NewRecordset(c)
Check "recordset bound to the given connection", rs.ActiveConnection Is c
CheckEqual "client cursor", rs.CursorLocation, 3
CheckEqual "static", rs.CursorType, 3
CheckEqual "read-only", rs.LockType, 1
CheckEqual "cache size", rs.CacheSize, 25
CheckEqual "not opened", rs.State, 0
Set rs = db.NewRecordset(Env("KESTRINE_TEST_DSN"))
rs.Open "select count(*) from People", rs.ActiveConnection
CheckEqual "recordset from a DSN", rs(0).Value, 2

On Error Resume Next
Set cmd = db.NewCommand(12)
CheckError "NewCommand of a number", InvalidArgument, DatabaseSource, "Connection parameter can be an ADODB.Connection object or a string."
Set rs = db.NewRecordset("Driver={SQLite3};Database=/nonexistent/folder/x.db")
CheckError "NewRecordset of an unreachable source", InvalidArgument, DatabaseSource, "Connection parameter can be an ADODB.Connection object or a string."
Set cmd = db.NewCommand(NewDictionary())
Check "an object that is no connection", Err.Number <> 0 And Err.Source <> DatabaseSource
Err.Clear
Set rs = db.NewRecordset(Nothing)
Check "Nothing is no connection", Err.Number <> 0 And Err.Source <> DatabaseSource
Err.Clear
db.DataSource = ""
Set rs = db.NewRecordset()
CheckError "no data source: the ADO error", ProviderError, ProviderSource, Empty
Set c = db.NewConnection("Driver={SQLite3};Database=/nonexistent/folder/x.db")
CheckError "unreachable database", ProviderError, ProviderSource, "[HY000] [SQLite]connect failed"
Set c = db.NewConnection("DSN=NoSuchSource")
CheckError "unknown DSN", ProviderError, ProviderSource, Empty
On Error GoTo 0

' GetCodeDictionary on Codes: (7 Widget x) (8 Gadget Null) (7 Duplicate y) (Null NoCode z).
db.DataSource = ConnectString()
Const AllCodes = "select * from Codes order by rowid"
Set d = db.GetCodeDictionary(AllCodes, "Code", "#[;Code;#] ;Name")
CheckEqual "codes", d.Count, 2
CheckEqual "first code wins", d("7"), "[7] Widget"
CheckEqual "literals around fields", d("8"), "[8] Gadget"
CheckEqual "key order", d.Keys(1) & "," & d.Keys(2), "7,8"
CheckEqual "case-insensitive result", d.CaseSensitiveKeys, False
Set d = db.GetCodeDictionary(AllCodes, "Code", "Name;#, ;Extra")
CheckEqual "separator literal", d("7"), "Widget, x"
CheckEqual "Null field adds nothing", d("8"), "Gadget, "
Set d = db.GetCodeDictionary("select * from Codes where Code = 8", "Code", "#<;Extra;#>")
CheckEqual "Null between literals", d("8"), "<>"
Set d = db.GetCodeDictionary(AllCodes, 0, "Name;Nope")
CheckEqual "code by position, unknown field dropped", d("7"), "Widget"
Set d = db.GetCodeDictionary(AllCodes, "Name", "Code")
CheckEqual "text codes", d.Count, 4
CheckEqual "Null code field gives nothing", d("NoCode"), ""
Set d = db.GetCodeDictionary("select * from Codes where 1 = 0", "NoSuchColumn", "x")
CheckEqual "no rows: empty, code field not examined", d.Count, 0
Set d = db.GetCodeDictionary(AllCodes, "Code", "Name", "main")
CheckEqual "connection by alias", d("8"), "Gadget"
Set d = db.GetCodeDictionary(AllCodes, "Code", "Name", db.NewConnection())
CheckEqual "connection object", d("8"), "Gadget"
On Error Resume Next
Set d = db.GetCodeDictionary(AllCodes, "NoSuchColumn", "Name")
CheckError "unknown code field", &H8002000B, DatabaseSource, "Could not find CodeField in result set."
Set d = db.GetCodeDictionary(AllCodes, "Code", Null)
CheckError "DescFields without text", InvalidArgument, DatabaseSource, "DescFields parameter must be a string."
Set d = db.GetCodeDictionary("select * from NoSuchTable", "Code", "Name")
CheckError "query refused", ProviderError, ProviderSource, Empty
' Only a code seen before is passed over; a code that the Dictionary refuses as a key
' (the empty text) fails the call with the Dictionary's own error.
Set d = db.GetCodeDictionary("select '' as Code, 'Blank' as Name", "Code", "Name")
CheckError "an empty code", &H8002000F, "Kestrine.Dictionary.1", "Key cannot be null or an empty string"
On Error GoTo 0

Done

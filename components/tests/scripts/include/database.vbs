' Helpers shared by the VBScript tests of Formatter and Database: the test database
' that database_test.py made, reached through the test ADO.
Const ProviderSource = "Microsoft OLE DB Provider for ODBC Drivers"
Const DatabaseSource = "Kestrine.Database.1"
Const ProviderError = &H80004005
Const InvalidArgument = &H80070057

' The 32-bit script host's ExpandEnvironmentStrings keeps the terminating NUL.
Function Env(name)
    Env = Replace(CreateObject("WScript.Shell").ExpandEnvironmentStrings("%" & name & "%"), Chr(0), "")
End Function

' The ODBC connection string of the test database.
Function ConnectString()
    ConnectString = Env("KESTRINE_TEST_CONNECT")
End Function

' A Database whose DataSource is the test database.
Function NewDatabase()
    Set NewDatabase = CreateObject("Kestrine.Database")
    NewDatabase.DataSource = ConnectString()
End Function

Function NewDictionary()
    Set NewDictionary = CreateObject("Kestrine.Dictionary")
End Function

' A recordset of the test database, open on `query`.
Function OpenRecords(db, query)
    Dim rs
    Set rs = db.NewRecordset()
    rs.Open query, rs.ActiveConnection
    Set OpenRecords = rs
End Function

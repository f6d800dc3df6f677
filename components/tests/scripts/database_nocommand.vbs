' Database when ADO cannot make a Command (database_test.py runs this script with the
' test ADO told to refuse, as ADO does when its provider is missing): ADO's own failure
' comes back, whatever form the connection took, and no text of this class covers it.
Dim db, cmd, rs
' ADO's &H800A0E7A, which VBScript shows as its own error number 3706.
Const ProviderNotFound = 3706

Set db = NewDatabase()
On Error Resume Next
Set cmd = db.NewCommand(ConnectString())
CheckError "connection as text", ProviderNotFound, "ADODB.Command", "Provider cannot be found. It may not be properly installed."
Set cmd = db.NewCommand(db.NewConnection())
CheckError "connection object", ProviderNotFound, "ADODB.Command", Empty
Set cmd = db.NewCommand()
CheckError "connection from DataSource", ProviderNotFound, "ADODB.Command", Empty
' DBStorage gets as far as its statement, then stops with ADO's failure.
Set rs = db.DBStorage("ID=2;City=Molde", "People", "ID", False, Empty, ConnectString())
CheckError "DBStorage", ProviderNotFound, "ADODB.Command", Empty
On Error GoTo 0
' The rest of ADO still works.
CheckEqual "recordsets still made", db.NewRecordset(ConnectString()).CursorLocation, 3
Done

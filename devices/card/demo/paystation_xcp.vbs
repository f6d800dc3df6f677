' A debit at an XCP pay station: StartTran(1) sends the reader's transaction start, the
' debit goes to the card at once.
'   cscript //nologo paystation_xcp.vbs [PORT [AMOUNT]]     (defaults: COM5, 0.29)
Option Explicit
Dim port, amount, reader, debited
port = "COM5"
amount = 0.29
If WScript.Arguments.Count > 0 Then port = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then amount = CDbl(WScript.Arguments(1))

Set reader = CreateObject("kxCard.XCP")
reader.Parameters("Port") = port
reader.Parameters("PortSettings") = "9600,N,8,1"

If Not reader.IsReady Then
    WScript.Echo "No card in the reader on " & port
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)
reader.StartTran 1
debited = reader.Debit(amount)
reader.EndTran 1
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)

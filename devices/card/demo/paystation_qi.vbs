' A charge through the QI service, which owns the reader: the driver learns of the card
' over the service's named pipe, hands it the price and waits for its confirmation.
'   cscript //nologo paystation_qi.vbs [AMOUNT]     (default: 0.29)
Option Explicit
Dim amount, reader, debited
amount = 0.29
If WScript.Arguments.Count > 0 Then amount = CDbl(WScript.Arguments(0))

Set reader = CreateObject("kxCard.QI")
' The service tells of a card when one is inserted: watch for it up to 10 seconds.
Dim endsAt
endsAt = Timer + 10
Do While Timer < endsAt
    If reader.HasValue Then Exit Do
Loop
If Not reader.HasValue Then
    WScript.Echo "No card with value at the QI service"
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)
reader.StartTran 1
debited = reader.Debit(amount)
reader.EndTran 1
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)

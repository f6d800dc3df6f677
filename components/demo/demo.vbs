' Kestrine in a few lines: reader settings loaded from nested text, read back item by
' item, and a line to the trace mailslot.
Dim settings, trace
Set settings = CreateObject("Kestrine.Dictionary")
settings.AsString = "Port=COM1; Speed=9600; Reader={UnitID=7; Units=[cents;dollars]}"

WScript.Echo "Port:    " & settings("Port")
WScript.Echo "UnitID:  " & settings("Reader")("UnitID")
WScript.Echo "Units:   " & settings("Reader")("Units")(2)
WScript.Echo "As text: " & settings.AsString

Set trace = CreateObject("Kestrine.Trace")
trace.Write "demo: " & settings.Count & " settings loaded"

' Helpers shared by the VBScript tests of Dictionary and List.

Function NewDictionary()
    Set NewDictionary = CreateObject("Kestrine.Dictionary")
End Function

' A new list, loaded from `text` unless it is empty.
Function NewList(text)
    Set NewList = CreateObject("Kestrine.List")
    If text <> "" Then NewList.AsString = text
End Function

' The items of a list joined with commas, Empty ones shown as <Empty>.
Function Joined(list)
    Dim i, text
    text = ""
    For i = 1 To list.Count
        If i > 1 Then text = text & ","
        If IsEmpty(list(i)) Then text = text & "<Empty>" Else text = text & list(i)
    Next
    Joined = text
End Function

' A collection's entries with every key and value in angle brackets, so that spaces
' show: <k>=<v>, a nested dictionary in braces, a nested list in brackets.
Function Dump(value)
    Dim i, text, keys, items
    text = ""
    If Not IsObject(value) Then
        If IsNull(value) Then Dump = "Null" Else Dump = "<" & value & ">"
        Exit Function
    End If
    If TypeName(value) = "IDictionary" Then
        Set keys = value.Keys
        Set items = value.Items
        For i = 1 To value.Count
            If i > 1 Then text = text & ","
            text = text & "<" & keys(i) & ">=" & Dump(items(i))
        Next
        Dump = "{" & text & "}"
    Else
        For i = 1 To value.Count
            If i > 1 Then text = text & ","
            text = text & Dump(value(i))
        Next
        Dump = "[" & text & "]"
    End If
End Function

' Loads each case's text into a new collection of the class with the case's delimiter
' and compares the Dump: cases are (delimiter, text, dump).
Sub CheckLoads(progId, cases)
    Dim e, c
    For Each e In cases
        Set c = CreateObject(progId)
        c.Delimiter = e(0)
        c.AsString = e(1)
        CheckEqual progId & " loads [" & e(1) & "] with delimiter [" & e(0) & "]", Dump(c), e(2)
    Next
End Sub

' Assertion helper placed in front of every VBScript test by run_script_tests.py.
' Each check prints a line only when it fails; Done prints the closing line that the
' runner requires.
Option Explicit
Dim vlnPassed, vlnFailed
vlnPassed = 0
vlnFailed = 0

Function vlnKind(value)
    If IsObject(value) Then
        vlnKind = "object"
    ElseIf IsEmpty(value) Then
        vlnKind = "empty"
    ElseIf IsNull(value) Then
        vlnKind = "null"
    ElseIf VarType(value) = vbBoolean Then
        vlnKind = "boolean"
    ElseIf VarType(value) = vbString Then
        vlnKind = "string"
    ElseIf IsNumeric(value) Then
        vlnKind = "number"
    Else
        vlnKind = "other"
    End If
End Function

Function vlnShow(value)
    Select Case vlnKind(value)
        Case "object"
            If value Is Nothing Then vlnShow = "Nothing" Else vlnShow = "<" & TypeName(value) & ">"
        Case "empty": vlnShow = "Empty"
        Case "null": vlnShow = "Null"
        Case "string": vlnShow = """" & value & """"
        Case Else: vlnShow = CStr(value)
    End Select
End Function

' Same kind and value: 1 and "1" differ, Empty and "" differ, objects compare by identity.
Function vlnSame(actual, expected)
    vlnSame = False
    If vlnKind(actual) <> vlnKind(expected) Then Exit Function
    Select Case vlnKind(actual)
        Case "object": vlnSame = actual Is expected
        Case "empty", "null": vlnSame = True
        Case "string": vlnSame = (StrComp(actual, expected, vbBinaryCompare) = 0)
        Case Else: vlnSame = (actual = expected)
    End Select
End Function

Sub vlnResult(name, ok, detail)
    If ok Then
        vlnPassed = vlnPassed + 1
    Else
        vlnFailed = vlnFailed + 1
        WScript.Echo "FAIL: " & name & ": " & detail
    End If
End Sub

Sub Check(name, condition)
    vlnResult name, condition, "condition is false"
End Sub

Sub CheckEqual(name, actual, expected)
    vlnResult name, vlnSame(actual, expected), "expected " & vlnShow(expected) & ", got " & vlnShow(actual)
End Sub

' After a statement run under On Error Resume Next: the error it raised. A description
' of Empty is not compared. Clears the error.
Sub CheckError(name, number, source, description)
    Dim detail
    detail = ""
    If Err.Number <> number Then detail = "number &H" & Hex(number) & " expected, got &H" & Hex(Err.Number) & " (" & Err.Description & ")"
    If detail = "" And Err.Source <> source Then detail = "source """ & source & """ expected, got """ & Err.Source & """"
    If detail = "" And Not IsEmpty(description) Then
        If Err.Description <> description Then detail = "description """ & description & """ expected, got """ & Err.Description & """"
    End If
    vlnResult name, detail = "", detail
    Err.Clear
End Sub

' After a statement run under On Error Resume Next: no error. Clears the error.
Sub CheckNoError(name)
    vlnResult name, Err.Number = 0, "unexpected error &H" & Hex(Err.Number) & " " & Err.Source & ": " & Err.Description
    Err.Clear
End Sub

Sub Done()
    WScript.Echo vlnPassed & " passed, " & vlnFailed & " failed"
End Sub

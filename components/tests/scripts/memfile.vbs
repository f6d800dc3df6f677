' MemFile from a script: reading and writing a mapped view, a mapping shared by name
' between two objects, the view's bounds and the states. (GetLine's NextStart is a long
' passed by reference, which a script's by-reference variant cannot stand for: the
' C++ test calls it through IDispatch as a compiled client does.)
Const Source = "Kestrine.MemFile.1"
Dim fso, base, path, other, f, m, result
Set fso = CreateObject("Scripting.FileSystemObject")
base = fso.GetSpecialFolder(2).Path & "\kx-memfile-" & fso.GetBaseName(fso.GetTempName())
path = base & "-lines.txt"
other = base & "-other.txt"

Sub WriteFile(fileName, text)
    Dim f
    Set f = fso.CreateTextFile(fileName, True, False)
    f.Write text
    f.Close
End Sub

Function ReadFile(fileName)
    Dim f
    Set f = fso.OpenTextFile(fileName, 1, False, 0)
    ReadFile = f.ReadAll()
    f.Close
End Function

WriteFile path, "first line" & vbCrLf & "second" & vbCrLf
WriteFile other, String(20, "-")
Set m = CreateObject("Kestrine.MemFile")

On Error Resume Next
m.MapView
CheckError "MapView without a file", &H80070006, Source, "No file is open"
result = m.Data(0)
CheckError "Data without a view", &H80070005, Source, "No view currently mapped"
m.UnmapView
CheckError "UnmapView without a view", &H80070005, Source, "No view currently mapped"
On Error GoTo 0

m.Open path
CheckEqual "Filename keeps the argument's file", m.Filename, ""
m.MapView
CheckEqual "Data(0) is one character", m.Data(0), "f"
CheckEqual "Data(0, 5)", m.Data(0, 5), "first"
CheckEqual "Data near the end returns what the view holds", m.Data(16, 10), "nd" & vbCrLf
CheckEqual "Data at the end", m.Data(20, 3), ""

' Data put: Length 0 writes the whole text, no terminator; nothing beyond the view.
m.Data(6) = "LIN"
CheckEqual "Data put", m.Data(0, 12), "first LINe" & vbCrLf
m.Data(0, 2) = "FIRST"
CheckEqual "Data put with a Length", m.Data(0, 5), "FIrst"
m.Data(18) = "TOO LONG"
CheckEqual "Data put stops at the view's end", m.Data(16, 4), "ndTO"

' The view's bounds.
On Error Resume Next
result = m.Data(21)
CheckError "Data after the view", &H80070057, Source, "Start or Length is outside the mapped view"
result = m.Data(-1)
CheckError "Data before the view", &H80070057, Source, "Start or Length is outside the mapped view"
m.Data(100) = "x"
CheckError "Data put after the view", &H80070057, Source, "Start or Length is outside the mapped view"
result = m.Data(10, -1)
CheckError "a negative Length", &H80070057, Source, "Start or Length is outside the mapped view"
m.Unicode = True
CheckError "Unicode while a view is mapped", &H80070005, Source, "Can't set Unicode property while a view is mapped"
On Error GoTo 0

' A mapping shared by name: the second object maps the first one's file through it.
Dim name, second
name = "Local\kx-memfile-" & fso.GetBaseName(fso.GetTempName())
m.Close
m.SystemObjectName = name
m.Open path
m.MapView
Set second = CreateObject("Kestrine.MemFile")
second.Open other, name
CheckEqual "SystemObjectName keeps its value", second.SystemObjectName, ""
second.MapView 20
CheckEqual "the second object sees the first one's mapping", second.Data(0, 5), "FIrst"
second.Data(0) = "Shared"
CheckEqual "and writes into it", m.Data(0, 6), "Shared"
second.Close
m.Close
CheckEqual "the mapped file holds the writes", Left(ReadFile(path), 10), "SharedLINe"
CheckEqual "the other file is untouched", ReadFile(other), String(20, "-")

' Unicode views count characters of two bytes.
WriteFile path, "a" & Chr(0) & "b" & Chr(0) & vbLf & Chr(0) & "c" & Chr(0)
m.Open path, ""
m.Unicode = True
CheckEqual "Unicode reads as a long, True as -1", m.Unicode, -1
m.MapView
CheckEqual "Unicode Data", m.Data(0, 10), "ab" & vbLf & "c"
m.UnmapView
m.Unicode = False
CheckEqual "Unicode can change without a view", m.Unicode, 0
m.MapView 3
CheckEqual "a view of a Length", m.Data(0, 10), "a" & Chr(0) & "b"
On Error Resume Next
m.MapView 3, 2
Check "an offset off the allocation granularity", Err.Number <> 0 And Err.Description = "MapView failed"
Err.Clear
On Error GoTo 0
m.Close

' Open without a file: a temporary "mmf" file that cannot be mapped, and is gone again.
' An Open (of `fileName`, or of the object's Filename when it is empty) that fails to map
' an empty file.
Sub CheckUnmappable(name, file, fileName)
    On Error Resume Next
    If fileName = "" Then file.Open Else file.Open fileName
    Check name, Err.Number <> 0 And Err.Description = "Failed to create memory-mapped file object"
    Err.Clear
End Sub

Dim temporary
Set temporary = CreateObject("Kestrine.MemFile")
CheckUnmappable "an empty temporary file cannot be mapped", temporary, ""
CheckEqual "its name begins with mmf", LCase(Left(fso.GetFileName(temporary.Filename), 3)), "mmf"
CheckEqual "in the temporary folder", LCase(fso.GetParentFolderName(temporary.Filename)), LCase(fso.GetSpecialFolder(2).Path)
CheckEqual "the failed Open removed it", fso.FileExists(temporary.Filename), False
' A retry opens the same name again (the Filename property keeps it) and fails alike.
CheckUnmappable "the retry fails too", temporary, ""
CheckEqual "the retry leaves no file either", fso.FileExists(temporary.Filename), False

' A new file under a given name cannot be mapped either: the failed Open takes away the
' empty file it made, and never a file that was there before.
Dim fresh
fresh = base & "-fresh.txt"
CheckUnmappable "a new file cannot be mapped", temporary, fresh
CheckEqual "the failed Open removed the file it made", fso.FileExists(fresh), False
WriteFile fresh, ""
CheckUnmappable "an existing empty file cannot be mapped", temporary, fresh
CheckEqual "the existing file stays", fso.FileExists(fresh), True

fso.DeleteFile base & "-*"
Done

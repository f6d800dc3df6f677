' The stand-in peers that run_with_peers.py started for this script: Peer(name) is the
' value of "name" in the file named by %VLN_PEERS% ("" when absent).
Function Peer(name)
    Dim path, fso, file, line, at
    Peer = ""
    path = CreateObject("WScript.Shell").ExpandEnvironmentStrings("%VLN_PEERS%")
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set file = fso.OpenTextFile(path, 1)
    Do While Not file.AtEndOfStream
        line = file.ReadLine
        at = InStr(line, "=")
        If at > 0 Then
            If Left(line, at - 1) = name Then Peer = Mid(line, at + 1)
        End If
    Loop
    file.Close
End Function

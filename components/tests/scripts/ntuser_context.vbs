' NTUser inside an object context (the project's stand-in MTS executive with an ASP
' Server object): roles from the context, paths through MapPath.
Const S = "Kestrine.NTUser.1"
Dim u, e, r
Set u = CreateObject("Kestrine.NTUser")
For Each e In Array(Array("Managers", True), Array("Readers", True), Array("Guests", False), Array("managers", False))
    CheckEqual "IsInRole " & e(0), u.IsInRole(e(0)), e(1)
Next
On Error Resume Next
r = u.IsInRole("NoSuchRole")
CheckError "a failing role check passes its result on", &H8004E00C, "", Empty
On Error GoTo 0
CheckEqual "HasAccess maps the path through the page's Server", u.HasAccess("Kestrine.dll"), True
CheckEqual "a mapped path that does not exist", u.HasAccess("no-such.dll"), False
' A path that the page's Server cannot map (the stand-in refuses those starting with "!")
' is not checked as given: a file of that name where the script runs is another file.
Dim fso, unmapped
Set fso = CreateObject("Scripting.FileSystemObject")
unmapped = "!kx-unmapped.txt"
fso.CreateTextFile(unmapped, True).Close
On Error Resume Next
r = u.HasAccess(unmapped)
CheckError "a path the page cannot map", &H80004005, S, "The page's Server object could not map the path"
On Error GoTo 0
fso.DeleteFile unmapped
Done

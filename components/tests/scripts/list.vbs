' List through its dual interface, as a script sees it.
Const E_ACCESSDENIED = &H80070005
Const E_NOTIMPL = &H80004001
Const DISP_E_BADINDEX = &H8002000B
Const DISP_E_PARAMNOTOPTIONAL = &H8002000F
Const SOURCE = "Kestrine.List.1"
Const OUT_OF_RANGE = "Index out of range 1 to object.Count"

Dim l, e, i, v, text, allRight, attributes, parent, item

' --- A new list.
Set l = NewList("")
CheckEqual "new list is empty", l.Count, 0
CheckEqual "AssignmentAdds on by default", l.AssignmentAdds, True
CheckEqual "default delimiter", l.Delimiter, ";"
On Error Resume Next
v = l(1)
CheckError "reading position 1 of an empty list", DISP_E_BADINDEX, SOURCE, OUT_OF_RANGE
On Error GoTo 0

' --- Assignment with AssignmentAdds on: the list grows to the position.
Set l = NewList("")
l(5) = "five"
CheckEqual "assigning position 5 of an empty list", l.Count, 5
CheckEqual "positions before it are Empty", Joined(l), "<Empty>,<Empty>,<Empty>,<Empty>,five"
Set l = NewList("a;b;c;d;e;f;g;h;i;j")
l(3) = "C"
CheckEqual "assigning inside keeps the count", l.Count, 10
CheckEqual "assigned item", l(3), "C"
On Error Resume Next
l(-1) = "x"
CheckError "negative position with AssignmentAdds", DISP_E_BADINDEX, SOURCE, "Negative index is not valid"
On Error GoTo 0

' --- AssignmentAdds off: only existing positions; Add and inserts still work.
Set l = NewList("a;b")
l.AssignmentAdds = False
On Error Resume Next
l(3) = "x"
CheckError "assign Count + 1 without AssignmentAdds", DISP_E_BADINDEX, SOURCE, OUT_OF_RANGE
l(-1) = "x"
CheckError "negative position without AssignmentAdds", DISP_E_BADINDEX, SOURCE, OUT_OF_RANGE
l(2) = "B"
CheckNoError "assign an existing position"
l.Add "c"
CheckNoError "Add without AssignmentAdds"
l.InsertBefore 1, "first"
CheckNoError "InsertBefore without AssignmentAdds"
l.InsertAfter 4, "last"
CheckNoError "InsertAfter without AssignmentAdds"
On Error GoTo 0
CheckEqual "list after AssignmentAdds off", Joined(l), "first,a,B,c,last"

' --- Position 0 is the whole list as text.
Set l = NewList("a;b")
CheckEqual "position 0 reads the text", l(0), "a;b;"
l(0) = "c;d"
CheckEqual "assigning position 0 appends", Joined(l), "a,b,c,d"
On Error Resume Next
l(0) = Null
CheckError "loading Null", &H80004005, SOURCE, "List can only be loaded from a string."
On Error GoTo 0
CheckEqual "default member without index is the text", "" & l, "a;b;c;d;"

' --- Add answers the new position.
Set l = NewList("")
CheckEqual "first Add", l.Add("x"), 1
CheckEqual "second Add", l.Add("y"), 2

' --- Remove renumbers; bad positions.
Set l = NewList("a;b;c;d")
l.Remove 1
CheckEqual "remove the first", Joined(l), "b,c,d"
l.Remove 2
CheckEqual "remove a middle one", Joined(l), "b,d"
l.Remove 2
CheckEqual "remove the last", Joined(l), "b"
For Each e In Array(0, 2, -1)
    On Error Resume Next
    l.Remove e
    CheckError "Remove " & e, DISP_E_BADINDEX, SOURCE, OUT_OF_RANGE
    On Error GoTo 0
Next
CheckEqual "unchanged after bad removals", Joined(l), "b"
l.Clear
CheckEqual "Clear", l.Count, 0
l.Add "again"
CheckEqual "usable after Clear", Joined(l), "again"

' --- Inserts: table of (list, member, index, result). Every other item stays.
Dim inserts
inserts = Array( _
    Array("a;b", "before", 1, "x,a,b"), _
    Array("a;b", "before", 2, "a,x,b"), _
    Array("a;b", "before", 3, "a,b,x"), _
    Array("a;b", "after", 0, "x,a,b"), _
    Array("a;b", "after", 1, "a,x,b"), _
    Array("a;b", "after", 2, "a,b,x"), _
    Array("", "before", 1, "x"), _
    Array("", "after", 0, "x"))
For Each e In inserts
    Set l = NewList(e(0))
    If e(1) = "before" Then l.InsertBefore e(2), "x" Else l.InsertAfter e(2), "x"
    CheckEqual "Insert" & e(1) & " " & e(2) & " on [" & e(0) & "]", Joined(l), e(3)
Next
' Out of range: refused, and nothing changes (no growth either).
Dim badInserts
badInserts = Array(Array("before", 0), Array("before", 4), Array("before", -1), Array("after", -1), Array("after", 3), Array("after", 2147483647))
For Each e In badInserts
    Set l = NewList("a;b")
    On Error Resume Next
    If e(0) = "before" Then l.InsertBefore e(1), "x" Else l.InsertAfter e(1), "x"
    CheckError "Insert" & e(0) & " " & e(1) & " out of range", DISP_E_BADINDEX, SOURCE, OUT_OF_RANGE
    On Error GoTo 0
    CheckEqual "Insert" & e(0) & " " & e(1) & " changed nothing", Joined(l), "a,b"
Next

' --- Growth: through several blocks (the 33rd Add among them), and 10,000 adds.
Set l = NewList("")
For i = 1 To 33
    l.Add i
Next
CheckEqual "33 adds", l.Count, 33
CheckEqual "33rd item", l(33), 33
CheckEqual "first item after growth", l(1), 1
Set l = NewList("")
For i = 1 To 10000
    l.Add "item" & i
Next
allRight = (l.Count = 10000)
For i = 1 To 10000
    If l(i) <> "item" & i Then allRight = False
Next
Check "10,000 adds keep every item at its position", allRight
l.InsertBefore 5000, "in"
l.Remove 1
CheckEqual "insert and remove in a large list", l(4999) & "|" & l(5000) & "|" & l.Count, "in|item5000|10000"
Set l = NewList("")
l(300) = "far"
CheckEqual "assigning far beyond the end", l.Count & "|" & l(300) & "|" & IsEmpty(l(299)), "300|far|True"
l(5000000) = 1
CheckEqual "assigning position 5,000,000 grows at once", l.Count, 5000000

' --- Items are copies: strings copied, objects shared.
Set l = NewList("")
text = "abc"
l.Add text
text = "changed"
CheckEqual "a string item is a copy", l(1), "abc"
Set item = CreateObject("Kestrine.Dictionary")
l.Add item
item("k") = 1
CheckEqual "an object item is shared", l(2)("k"), 1
Set l(2) = CreateObject("Kestrine.List")
CheckEqual "putref replaces the item", TypeName(l(2)), "IList"

' --- Name, Delimiter, Attributes, Parent, XML.
Set l = NewList("")
CheckEqual "Name before it is set", l.Name, ""
l.Name = "n"
CheckEqual "Name", l.Name, "n"
On Error Resume Next
l.Delimiter = ""
CheckError "empty delimiter", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Delimiter cannot be an empty string"
On Error GoTo 0
CheckEqual "HasAttributes of a new list", l.HasAttributes, False
Set attributes = l.Attributes
CheckEqual "HasAttributes after reading Attributes", l.HasAttributes, False
attributes("a") = 1
CheckEqual "HasAttributes with one attribute", l.HasAttributes, True
Set parent = CreateObject("Kestrine.Dictionary")
Set l.Parent = parent
Check "Parent", l.Parent Is parent
On Error Resume Next
l.XML = "<x/>"
' E_NOTIMPL reaches a script as VBScript's own "Object doesn't support this action".
Check "XML put is refused", Err.Number = 445 Or Err.Number = E_NOTIMPL
Err.Clear
On Error GoTo 0
CheckEqual "and changes nothing", l.Count, 0

' --- Enumeration works on a snapshot.
Set l = NewList("a;b;c")
text = ""
For Each e In l
    text = text & e
    If e = "a" Then l.Remove 2
Next
CheckEqual "enumeration started before a Remove still yields the removed item", text, "abc"
CheckEqual "the removal happened", Joined(l), "a,c"

Done

' Dictionary through its dual interface, as a script sees it.
Const E_ACCESSDENIED = &H80070005
Const DISP_E_BADINDEX = &H8002000B
Const DISP_E_PARAMNOTOPTIONAL = &H8002000F
Const SOURCE = "Kestrine.Dictionary.1"
Const LIST_SOURCE = "Kestrine.List.1"

Dim d, e, k, i, keys, items, snapshot, other, shared, text

' --- Keys fold the ASCII letters, unless CaseSensitiveKeys (letters outside ASCII: see
' collections.js, since Wine's VBScript has no ChrW).
' Each case: key added, key looked up, whether the lookup finds it (case-insensitive).
Dim folding
folding = Array( _
    Array("Color", "COLOR", True), _
    Array("color", "CoLoR", True), _
    Array("a1_b", "A1_B", True), _
    Array("z", "Z", True), _
    Array("@[`{", "@[`{", True), _
    Array("@", "`", False), _
    Array("[", "{", False), _
    Array("x y", "X  Y", False))
For Each e In folding
    Set d = NewDictionary()
    d.Add e(0), "v"
    CheckEqual "folded lookup " & e(0) & " / " & e(1), d.Exists(e(1)), e(2)
    Set d = NewDictionary()
    d.CaseSensitiveKeys = True
    d.Add e(0), "v"
    CheckEqual "case-sensitive lookup " & e(0) & " / " & e(1), d.Exists(e(1)), (e(0) = e(1))
Next

Set d = NewDictionary()
d.Add "Color", 1
CheckEqual "read under another spelling", d("COLOR"), 1
CheckEqual "first spelling kept", d.Keys(1), "Color"
d("color") = 2
CheckEqual "assignment under another spelling", d("Color"), 2
CheckEqual "spelling still the first", d.Keys(1), "Color"
CheckEqual "one entry", d.Count, 1

Set d = NewDictionary()
d.CaseSensitiveKeys = True
d("Color") = 1
d("COLOR") = 2
CheckEqual "case-sensitive: two entries", d.Count, 2

On Error Resume Next
d.CaseSensitiveKeys = False
CheckError "CaseSensitiveKeys on a non-empty dictionary", E_ACCESSDENIED, SOURCE, "CaseSensitiveKeys property can only be set when the dictionary is empty"
On Error GoTo 0
CheckEqual "CaseSensitiveKeys unchanged", d.CaseSensitiveKeys, True

' --- Missing keys, AssignmentAdds.
Set d = NewDictionary()
d("a") = 1
d("b") = 2
CheckEqual "missing key reads Empty", d("nothere"), Empty
CheckEqual "reading did not add", d.Count, 2
d.AssignmentAdds = False
CheckEqual "AssignmentAdds off", d.AssignmentAdds, False
On Error Resume Next
d("c") = 3
CheckError "assignment to a missing key", E_ACCESSDENIED, SOURCE, "Assignment attempt for non-existing key denied due to setting of AssignmentAdds property"
On Error GoTo 0
CheckEqual "unchanged count after refused assignment", d.Count, 2
CheckEqual "unchanged text after refused assignment", d.AsString, "a=1;b=2;"
d("A") = 10
CheckEqual "existing key still assignable", d("a"), 10
d.Add "c", 3
CheckEqual "Add ignores AssignmentAdds", d("c"), 3
On Error Resume Next
d.AsString = "b=5;new=1"
CheckError "text load stops at the refused key", E_ACCESSDENIED, SOURCE, Empty
On Error GoTo 0
CheckEqual "entries before the refused one stay", d.AsString, "a=10;b=5;c=3;"

' --- Add, Remove, Exists, IndexOf, Key errors.
Set d = NewDictionary()
On Error Resume Next
d.Add "", 1
CheckError "Add with an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Key cannot be null or an empty string"
d.Add "k", 1
d.Add "K", 2
CheckError "Add of an existing key", E_ACCESSDENIED, SOURCE, "Key already exists in the dictionary"
d.Remove "nothere"
CheckError "Remove of a missing key", DISP_E_BADINDEX, SOURCE, "Key does not exist in the dictionary"
d.Remove ""
CheckError "Remove with an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Key cannot be null or an empty string"
text = d.Exists("")
CheckError "Exists with an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Key cannot be null or an empty string"
text = d.IndexOf("")
CheckError "IndexOf with an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Key cannot be null or an empty string"
On Error GoTo 0
CheckEqual "IndexOf a missing key", d.IndexOf("zz"), 0

' --- Remove renumbers the positions.
Set d = NewDictionary()
d("one") = 1 : d("two") = 2 : d("three") = 3 : d("four") = 4
d.Remove "one"
CheckEqual "keys after removing the first", Joined(d.Keys), "two,three,four"
CheckEqual "items after removing the first", Joined(d.Items), "2,3,4"
CheckEqual "IndexOf the third key", d.IndexOf("three"), 2
d.Remove "three"
CheckEqual "keys after removing a middle one", Joined(d.Keys), "two,four"
CheckEqual "IndexOf the last key", d.IndexOf("four"), 2
d("five") = 5
CheckEqual "a new key goes last", d.IndexOf("five"), 3
CheckEqual "text after removals", d.AsString, "two=2;four=4;five=5;"

' Many removals in a row and the positions of everything left.
Set d = NewDictionary()
For i = 1 To 2000
    d("k" & i) = i
Next
For i = 1 To 2000 Step 2
    d.Remove "k" & i
Next
Dim positionsRight
positionsRight = True
For i = 2 To 2000 Step 2
    If d.IndexOf("k" & i) <> i / 2 Or d.Keys(i / 2) <> "k" & i Or d.Items(i / 2) <> i Then positionsRight = False
Next
Check "positions after removing every other of 2000 keys", positionsRight
CheckEqual "count after removing half", d.Count, 1000
CheckEqual "lookup after removing half", d("K1000"), 1000

' --- Key put (rename).
Set d = NewDictionary()
d("a") = 1 : d("b") = 2 : d("c") = 3
On Error Resume Next
d.Key("a") = "A"
CheckError "rename to itself under another spelling", E_ACCESSDENIED, SOURCE, "Key already exists in the dictionary"
d.Key("a") = "c"
CheckError "rename to an existing key", E_ACCESSDENIED, SOURCE, "Key already exists in the dictionary"
d.Key("zz") = "y"
CheckError "rename of a missing key", DISP_E_BADINDEX, SOURCE, "Key does not exist in the dictionary"
d.Key("") = "y"
CheckError "rename with an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Key cannot be null or an empty string"
d.Key("a") = ""
CheckError "rename to an empty key", DISP_E_PARAMNOTOPTIONAL, SOURCE, "NewKey cannot be null or an empty string"
d.Key("b") = "Bee"
CheckNoError "rename"
On Error GoTo 0
CheckEqual "renamed key keeps its position", d.IndexOf("bee"), 2
CheckEqual "renamed key keeps its item", d("BEE"), 2
CheckEqual "old key gone", d.Exists("b"), False
CheckEqual "keys after rename", Joined(d.Keys), "a,Bee,c"

' --- Keys and Items are locked against clients, also after changes.
Set keys = d.Keys
Set items = d.Items
Check "Keys is the same list every time", keys Is d.Keys
On Error Resume Next
keys.Add "x"
CheckError "Add to Keys", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and cannot be updated"
keys(1) = "x"
CheckError "assign to Keys", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and cannot be updated"
items.Add "x"
CheckError "Add to Items", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items.Remove 1
CheckError "Remove from Items", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items.Clear
CheckError "Clear Items", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items.InsertBefore 1, "x"
CheckError "InsertBefore in Items", DISP_E_BADINDEX, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items(4) = "x"
CheckError "assign beyond the end of Items", DISP_E_BADINDEX, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items(-1) = "x"
CheckError "assign a negative position of Items", DISP_E_BADINDEX, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
items.AsString = "p;q"
CheckError "load text into Items", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and items cannot be added or removed"
keys.AsString = "p;q"
CheckError "load text into Keys", E_ACCESSDENIED, LIST_SOURCE, "The List object is in a locked state and cannot be updated"
items(1) = 5
CheckNoError "assign an existing position of Items"
items(3) = "last"
CheckNoError "assign the last position of Items"
On Error GoTo 0
CheckEqual "assignment through Items changes the item", d("a"), 5
CheckEqual "assignment to the last position", d("c"), "last"
d.Remove "a"
d("new") = 1
On Error Resume Next
keys.Add "x"
CheckError "Keys still locked after changes", E_ACCESSDENIED, LIST_SOURCE, Empty
items.Add "x"
CheckError "Items still locked after changes", E_ACCESSDENIED, LIST_SOURCE, Empty
On Error GoTo 0
CheckEqual "Keys and Items in step", keys.Count & "/" & items.Count, "3/3"
CheckEqual "Keys.AssignmentAdds as locked", keys.AssignmentAdds, True
Set d = Nothing
CheckEqual "Keys kept after the dictionary is gone is empty", keys.Count, 0
On Error Resume Next
keys.Add "x"
CheckError "and still locked", E_ACCESSDENIED, LIST_SOURCE, Empty
On Error GoTo 0

' --- A client may turn AssignmentAdds of Keys or Items off; every change of the
' dictionary puts it back to True, whether the change succeeded or not.
Dim change, changes
changes = Array("add", "assign a new key", "assign an existing key", "remove", "rename", "clear", _
    "refused add", "refused remove", "load text")
For Each change In changes
    Set d = NewDictionary()
    d("a") = 1 : d("b") = 2
    Set keys = d.Keys
    Set items = d.Items
    keys.AssignmentAdds = False
    items.AssignmentAdds = False
    CheckEqual "a client turned Keys.AssignmentAdds off (" & change & ")", keys.AssignmentAdds, False
    On Error Resume Next
    Select Case change
        Case "add": d.Add "c", 3
        Case "assign a new key": d("c") = 3
        Case "assign an existing key": d("a") = 5
        Case "remove": d.Remove "a"
        Case "rename": d.Key("a") = "z"
        Case "clear": d.Clear
        Case "refused add": d.Add "a", 9
        Case "refused remove": d.Remove "nothere"
        Case "load text": d.AsString = "x=1"
    End Select
    Err.Clear
    On Error GoTo 0
    CheckEqual "Keys.AssignmentAdds after " & change, keys.AssignmentAdds, True
    CheckEqual "Items.AssignmentAdds after " & change, items.AssignmentAdds, True
Next

' --- Parent is a counted reference: the parent lives on after the script lets go.
Set other = NewDictionary()
other("mark") = "the parent"
Set d = NewDictionary()
Set d.Parent = other
Set other = Nothing
CheckEqual "a dictionary's parent outlives the script's reference", d.Parent("mark"), "the parent"
Set other = NewDictionary()
other("mark") = "the list's parent"
Set e = NewList("x")
Set e.Parent = other
Set other = Nothing
CheckEqual "a list's parent outlives the script's reference", e.Parent("mark"), "the list's parent"

' --- Clear, Attributes, Name, Delimiter, Parent.
Set d = NewDictionary()
CheckEqual "new dictionary has no attributes", d.HasAttributes, False
Set other = d.Attributes
CheckEqual "reading Attributes does not populate it", d.HasAttributes, False
other("id") = 7
CheckEqual "one attribute populates it", d.HasAttributes, True
Check "Attributes is one object", d.Attributes Is other
d("x") = 1
d.Name = "named"
d.Delimiter = "|"
d.Clear
CheckEqual "Clear empties the entries", d.Count, 0
CheckEqual "Clear empties the attributes", d.HasAttributes, False
Check "and keeps the attributes object", d.Attributes Is other
CheckEqual "Clear keeps the name", d.Name, "named"
CheckEqual "Clear keeps the delimiter", d.Delimiter, "|"
Set d = NewDictionary()
CheckEqual "Name before it is set", d.Name, ""
d.Name = "n"
CheckEqual "Name", d.Name, "n"
CheckEqual "default delimiter", d.Delimiter, ";"
On Error Resume Next
d.Delimiter = ""
CheckError "empty delimiter", DISP_E_PARAMNOTOPTIONAL, SOURCE, "Delimiter cannot be an empty string"
On Error GoTo 0
CheckEqual "delimiter unchanged", d.Delimiter, ";"
Check "no parent at first", d.Parent Is Nothing
Set other = NewDictionary()
Set d.Parent = other
Check "parent kept", d.Parent Is other
Set d.Parent = Nothing
Check "parent cleared", d.Parent Is Nothing

' --- Union.
Set d = NewDictionary()
d("b") = 5 : d("c") = 3
d.Union "a=1;B=2"
CheckEqual "Union with text adds only missing keys", d.AsString, "b=5;c=3;a=1;"
Set other = NewDictionary()
Set shared = NewDictionary()
shared("inner") = 1
other("c") = 9
other.Add "obj", shared
other("z") = "zz"
d.Union other
CheckEqual "Union with a dictionary", Joined(d.Keys), "b,c,a,obj,z"
Check "Union shares object items", d("obj") Is shared
CheckEqual "existing keys keep their items", d("c"), 3
d.Union ""
CheckEqual "Union with an empty text", d.Count, 5
Set d = NewDictionary()
d.CaseSensitiveKeys = True
d("A") = 1
d.Union "a=2"
CheckEqual "Union folds by this dictionary's rule", d.Count, 2

' --- Enumeration yields keys in order and works on a snapshot.
Set d = NewDictionary()
d("x") = 1 : d("y") = 2 : d("z") = 3
text = ""
For Each k In d
    text = text & k & ";"
    If k = "x" Then d.Remove "y"
Next
CheckEqual "enumeration is a snapshot of the keys", text, "x;y;z;"
CheckEqual "the removal happened", d.Count, 2
text = ""
For Each k In d.Items
    text = text & k & ";"
Next
CheckEqual "Items enumerate the items", text, "1;3;"

' An enumeration is not affected by a rename or assignments either, of keys or items.
Set d = NewDictionary()
d("x") = 1 : d("y") = 2 : d("z") = 3
text = ""
For Each k In d
    text = text & k & ";"
    If k = "x" Then
        d.Key("y") = "renamed"
        d("new") = 4
    End If
Next
CheckEqual "keys enumeration unaffected by a rename and an assignment", text, "x;y;z;"
CheckEqual "the rename and the assignment happened", Joined(d.Keys), "x,renamed,z,new"
Set items = d.Items
text = ""
For Each k In items
    text = text & k & ";"
    If k = 1 Then
        d("z") = 30
        items(2) = 20
    End If
Next
CheckEqual "items enumeration unaffected by assignments", text, "1;2;3;4;"
CheckEqual "the assignments happened", Joined(d.Items), "1,20,30,4"
Set e = NewList("p;q")
text = ""
For Each k In e
    text = text & k & ";"
    e(2) = "changed"
    e.Add "more"
Next
CheckEqual "list enumeration unaffected by assignment and Add", text, "p;q;"

' --- The default member.
Set d = NewDictionary()
d("") = "a=1;b=2"
CheckEqual "assigning the empty key loads text", d.Count, 2
CheckEqual "reading the empty key gives the text", d(""), "a=1;b=2;"
CheckEqual "the dictionary as a value is its text", "" & d, "a=1;b=2;"
On Error Resume Next
d("") = Null
CheckError "loading Null", &H80004005, SOURCE, "Dictionary can only be loaded from a string."
On Error GoTo 0

' --- XML put with a text that does not begin with "<" loads the text form.
Set d = NewDictionary()
d("old") = 1
d.XML = "a=1;b=2"
CheckEqual "XML put with the text form replaces the entries", d.AsString, "a=1;b=2;"

Done

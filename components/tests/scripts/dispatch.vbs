' Late-bound calls as scripts make them in loops (the members that Dictionary, List and
' Trace answer without the type library), next to the calls that only the type library
' answers (conversions, missing optional arguments, wrong counts and types): each kind
' behaves as it always did through the type library.
Const E_ACCESSDENIED = &H80070005
Const DISP_E_BADINDEX = &H8002000B
Const SOURCE = "Kestrine.Dictionary.1"
Const LIST_SOURCE = "Kestrine.List.1"
Const WRONG_ARGUMENT_COUNT = 450
Const TYPE_MISMATCH = 13
Const NOT_SUPPORTED = 438

Dim d, l, t, obj, k, v, i, n, total, position

' --- Property get, put and putref, by key in a variable and as an expression.
Set d = NewDictionary()
For i = 1 To 200
    d("k" & i) = i
Next
total = 0
For i = 1 To 200
    k = "K" & i
    total = total + d(k) + d.Item("k" & i)
Next
CheckEqual "200 keys put and read twice", total, 2 * 200 * 201 / 2
CheckEqual "count", d.Count, 200
Set obj = NewDictionary()
Set d("object") = obj
Check "putref stores the object itself", d("object") Is obj
Set d.Item("object2") = obj
Check "putref through Item", d.Item("object2") Is obj
d("k1") = "changed"
CheckEqual "put of an existing key", d("K1"), "changed"
CheckEqual "a missing key reads Empty", d("nothere"), Empty

' --- Arguments in variables (passed by reference) and of other types (converted).
k = "added" : v = 42
d.Add k, v
CheckEqual "Add with both in variables", d(k), 42
v = 43
CheckEqual "the stored item is a copy", d("added"), 42
d.Add 7, "seven"
CheckEqual "a number as key is converted", d("7"), "seven"
n = 7
CheckEqual "a number variable as key", d(n), "seven"
CheckEqual "Exists", d.Exists("ADDED"), True
CheckEqual "Exists of a missing key", d.Exists("none"), False
CheckEqual "IndexOf", d.IndexOf("k2"), 2
CheckEqual "Keys then a position", d.Keys(2), "k2"
CheckEqual "Items then a position", d.Items(3), 3
d.Remove "k200"
CheckEqual "Remove", d.Exists("k200"), False

' --- The optional key left out: the text form.
Set d = NewDictionary()
d("a") = 1
CheckEqual "Item without its key", d.Item, "a=1;"
d.Item = "b=2"
CheckEqual "Item put without its key loads text", d.AsString, "a=1;b=2;"

' --- Errors: the member's error info, a wrong argument count, a wrong argument type.
On Error Resume Next
d.Add "A", 5
CheckError "Add of an existing key", E_ACCESSDENIED, SOURCE, "Key already exists in the dictionary"
d.Remove "zz"
CheckError "Remove of a missing key", DISP_E_BADINDEX, SOURCE, "Key does not exist in the dictionary"
d.Add "only a key"
CheckError "Add with one argument", WRONG_ARGUMENT_COUNT, "Microsoft VBScript runtime error", Empty
d.Remove
CheckError "Remove without a key", WRONG_ARGUMENT_COUNT, "Microsoft VBScript runtime error", Empty
d.Add Array(1), 5
CheckError "Add with an array as key", TYPE_MISMATCH, "Microsoft VBScript runtime error", Empty
v = d.Exists(Array(1))
CheckError "Exists with an array as key", TYPE_MISMATCH, "Microsoft VBScript runtime error", Empty
d.Count = 5
CheckError "assigning a read-only property", NOT_SUPPORTED, "Microsoft VBScript runtime error", Empty
On Error GoTo 0
CheckEqual "nothing changed by the failed calls", d.AsString, "a=1;b=2;"

' --- List: positions as 16-bit and 32-bit numbers, in variables, as text.
Set l = NewList("")
For i = 1 To 100
    position = l.Add("item" & i)
Next
CheckEqual "Add answers the new position", position, 100
total = 0
For i = 1 To 100
    If l(i) = "item" & i Then total = total + 1
Next
CheckEqual "every position read back", total, 100
n = 40000
l(n) = "far"
CheckEqual "a 32-bit position", l.Count, 40000
CheckEqual "read at a 32-bit position", l(n), "far"
CheckEqual "a position as text is converted", l("2"), "item2"
l(1) = "first"
CheckEqual "put at a position", l(1), "first"
Set l(2) = obj
Check "putref at a position", l(2) Is obj
l.Remove 1
CheckEqual "Remove by position", l(1) Is obj, True
On Error Resume Next
v = l(0 - 5)
CheckError "reading a negative position", DISP_E_BADINDEX, LIST_SOURCE, "Index out of range 1 to object.Count"
l.Remove
CheckError "Remove without a position", WRONG_ARGUMENT_COUNT, "Microsoft VBScript runtime error", Empty
On Error GoTo 0

' --- Trace: Write in a loop (no reader listens to this name).
Set t = CreateObject("Kestrine.Trace")
t.BroadcastName = "kestrine-dispatch-script-nobody"
On Error Resume Next
For i = 1 To 50
    t.Write "line " & i
Next
CheckNoError "Write in a loop"
t.Write
CheckError "Write without a message", WRONG_ARGUMENT_COUNT, "Microsoft VBScript runtime error", Empty
On Error GoTo 0

Done

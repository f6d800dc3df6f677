' The text forms of Dictionary and List: parser and writer tables, round trips, nesting.
Const TOO_DEEP = &H800703E9
Const TOO_DEEP_TEXT = "Collections are nested more than 100 levels deep"

Dim d, l, e, n, text, inner, nested, i

' --- Dictionary parser: (delimiter, text, entries after loading into an empty dictionary).
Dim parses
parses = Array( _
    Array(";", "a=1;b=2", "{<a>=<1>,<b>=<2>}"), _
    Array(";", " a = 1 ;b=2 ", "{<a >=< 1 >,<b>=<2>}"), _
    Array(";", "a;b=;=c", "{<a>=<a>,<b>=<>,<c>=<c>}"), _
    Array(";", "x={p=1;q=2};y=[1;2]", "{<x>={<p>=<1>,<q>=<2>},<y>=[<1>,<2>]}"), _
    Array(";", "x= {p=1;q=2}", "{<x>=< {p=1>,<q>=<2}>}"), _
    Array(";", "a=x{b;c}", "{<a>=<x{b>,<c}>=<c}>}"), _
    Array(";", "x={l=[1;2];m={n=3}};y=4", "{<x>={<l>=[<1>,<2>],<m>={<n>=<3>}},<y>=<4>}"), _
    Array(";", "x=[a;[b;c]]", "{<x>=[<a>,<[b>,<c]>]}"), _
    Array(";", "  ;;a=1 ;;  ; ", "{<a>=<1 >}"), _
    Array(";", vbTab & vbCrLf & "a=1" & vbCrLf, "{<a>=<1>}"), _
    Array(";", "a=1;" & vbCrLf & "  b=2", "{<a>=<1>,<b>=<2>}"), _
    Array(";", "=a=1;=b", "{<a>=<1>,<b>=<b>}"), _
    Array(";", "a==1", "{<a>=<=1>}"), _
    Array(";", "k={}", "{<k>={}}"), _
    Array(";", "k=[]", "{<k>=[]}"), _
    Array(";", "k={", "{<k>=<{>}"), _
    Array(";", "k={a=1;b=2", "{<k>=<{a=1;b=2>}"), _
    Array(";", "a=1;A=2", "{<a>=<2>}"), _
    Array(",", "a=1,b=2;c", "{<a>=<1>,<b>=<2;c>}"), _
    Array(", ", "a=1, b=2, ", "{<a>=<1>,<b>=<2>}"), _
    Array("||", "a=1||b=2||", "{<a>=<1>,<b>=<2>}"), _
    Array("|x", "a=1|xb=2|x", "{<a>=<1>,<xb>=<2>,<x>=<x>}"), _
    Array(";", "", "{}"))
CheckLoads "Kestrine.Dictionary", parses

' Loading merges into what the dictionary holds.
Set d = NewDictionary()
d("b") = 5
d("c") = 3
d.AsString = "a=1;b=2"
CheckEqual "text is merged, an existing key keeps its place", Dump(d), "{<b>=<2>,<c>=<3>,<a>=<1>}"
d.AsString = ""
CheckEqual "empty text changes nothing", d.Count, 3

' A nested dictionary is made with the default settings.
Set d = NewDictionary()
d.Delimiter = "|"
d.AsString = "x={p=1;q=2}|y=3"
CheckEqual "nested text uses the default delimiter", Dump(d), "{<x>={<p>=<1>,<q>=<2>},<y>=<3>}"
CheckEqual "nested dictionary's delimiter", d("x").Delimiter, ";"

' --- List parser: (delimiter, text, items).
Dim listParses
listParses = Array( _
    Array(";", "a;b", "[<a>,<b>]"), _
    Array(";", "a;;b; c ", "[<a>,<b>,<c >]"), _
    Array(", ", "a, b", "[<a>,<b>]"), _
    Array(", ", "a,b c", "[<a>,<b>,<c>]"), _
    Array(";", ";;;", "[]"), _
    Array(";", "  ;x", "[<x>]"), _
    Array(";", vbTab & "a", "[<" & vbTab & "a>]"), _
    Array(";", "{a=1;b}", "[<{a=1>,<b}>]"), _
    Array(";", "", "[]"))
CheckLoads "Kestrine.List", listParses
Set l = NewList("")
l.Add "first"
l.AsString = "a;b"
CheckEqual "list text is appended", Dump(l), "[<first>,<a>,<b>]"

' --- Dictionary writer: exact output.
Set d = NewDictionary()
d("Port") = "COM1"
d("Speed") = 9600
Set l = NewList("")
l.Add "x"
l.Add "y"
d.Add "Opts", l
Set inner = NewDictionary()
inner("a") = 1
d.Add "Sub", inner
CheckEqual "writer with a nested list and dictionary", d.AsString, "Port=COM1;Speed=9600;Opts=[x;y;];Sub={a=1;};"
l.Delimiter = ","
inner.Delimiter = "|"
CheckEqual "nested collections write with their own delimiters", d.AsString, "Port=COM1;Speed=9600;Opts=[x,y,];Sub={a=1|};"
d.Delimiter = ", "
CheckEqual "the whole delimiter after every entry", d.AsString, "Port=COM1, Speed=9600, Opts=[x,y,], Sub={a=1|}, "

Set d = NewDictionary()
d("e") = Empty
d("n") = Null
d("s") = ""
d.Add "empty", NewDictionary()
d.Add "none", NewList("")
CheckEqual "Empty, Null, empty string and empty collections", d.AsString, "e=;s=;empty={};none=[];"
Set d = NewDictionary()
d("n") = Null
CheckEqual "a dictionary with only Null items writes nothing", d.AsString, ""
CheckEqual "an empty dictionary writes nothing", NewDictionary().AsString, ""

' A nested dictionary written with bars reads back as one entry.
Set d = NewDictionary()
Set inner = NewDictionary()
inner.Delimiter = "|"
inner("p") = 1
inner("q") = 2
d.Add "n", inner
text = d.AsString
CheckEqual "writer output with a barred nested dictionary", text, "n={p=1|q=2|};"
Set d = NewDictionary()
d.AsString = text
CheckEqual "read back as one entry", Dump(d), "{<n>={<p>=<1|q=2|>}}"

' --- List writer.
Set l = NewList("")
l.Add "a"
l.Add Null
l.Add 2
l.Add Empty
CheckEqual "list writer leaves out Null", l.AsString, "a;2;;"
l.Delimiter = ", "
CheckEqual "list writer with a longer delimiter", l.AsString, "a, 2, , "
Set l = NewList("")
Set inner = NewDictionary()
inner("a") = 1
l.Add inner
CheckEqual "a dictionary in a list writes its text without braces", l.AsString, "a=1;;"
CheckEqual "an empty list writes nothing", NewList("").AsString, ""

' --- Round trips.
Dim trips
trips = Array("a=1;b=2;", "x={p=1;q={r=[1;2;];};};y=[a;b;];", "k={};l=[];m=;", "a b=c d;")
For Each e In trips
    Set d = NewDictionary()
    d.AsString = e
    CheckEqual "round trip of " & e, d.AsString, e
Next
Set d = NewDictionary()
d.Delimiter = ", "
d.AsString = "a=1, b=2, "
CheckEqual "round trip with a comma and a space", d.AsString, "a=1, b=2, "

' --- Nesting limit: deep text is an error, not a crash.
Function Braces(depth)
    Dim i, text
    text = "v"
    For i = 1 To depth
        text = "k={" & text & "}"
    Next
    Braces = text
End Function
Set d = NewDictionary()
d.AsString = Braces(99)
Set nested = d
n = 0
Do While TypeName(nested("k")) = "IDictionary"
    Set nested = nested("k")
    n = n + 1
Loop
CheckEqual "99 nested dictionaries load", n, 99
For Each e In Array(100, 1000)
    Set d = NewDictionary()
    On Error Resume Next
    d.AsString = Braces(e)
    CheckError e & " nested dictionaries", TOO_DEEP, "Kestrine.Dictionary.1", TOO_DEEP_TEXT
    On Error GoTo 0
Next
Set d = NewDictionary()
On Error Resume Next
d.AsString = String(5000, "=") & "x"
CheckError "5000 equals signs", TOO_DEEP, "Kestrine.Dictionary.1", TOO_DEEP_TEXT
On Error GoTo 0

' Collections that contain themselves.
Set d = NewDictionary()
d("a") = 1
d.Add "self", d
On Error Resume Next
text = d.AsString
CheckError "a dictionary that contains itself", TOO_DEEP, "Kestrine.Dictionary.1", TOO_DEEP_TEXT
text = d("")
CheckError "and its default member", TOO_DEEP, "Kestrine.Dictionary.1", TOO_DEEP_TEXT
On Error GoTo 0
d.Remove "self"
CheckEqual "fine again without itself", d.AsString, "a=1;"
Set l = NewList("")
l.Add l
On Error Resume Next
text = l.AsString
CheckError "a list that contains itself", TOO_DEEP, "Kestrine.List.1", TOO_DEEP_TEXT
On Error GoTo 0
Set l = NewList("")
Set d = NewDictionary()
d.Add "l", l
l.Add d
On Error Resume Next
text = d.AsString
CheckError "a dictionary and a list that contain each other", TOO_DEEP, "Kestrine.Dictionary.1", TOO_DEEP_TEXT
On Error GoTo 0
d.Remove "l"

' --- Large texts.
text = ""
For i = 1 To 2000
    text = text & "key" & i & "=value" & i & ";"
Next
Set d = NewDictionary()
d.AsString = text
CheckEqual "2000 entries load", d.Count, 2000
CheckEqual "and write back the same text", d.AsString, text

Done

' WebForm from a script: the exact markup of every element, where values come from,
' option lists and selections, and the escaping of values and option keys.
Dim f, d, sub1, q
Set f = CreateObject("Kestrine.WebForm")
q = """"

' Text with ` for every double quote, so the expected markup stays readable.
Function H(text)
    H = Replace(text, "`", q)
End Function

CheckEqual "form begin", f.FormBegin("F", "save.asp"), H("<FORM NAME=`F` ACTION=`save.asp` METHOD=`POST`>")
CheckEqual "form begin all", f.FormBegin("F", "a", "GET", "_top", H("class=`x`")), _
    H("<FORM NAME=`F` ACTION=`a` METHOD=`GET` TARGET=`_top` class=`x`>")
CheckEqual "form end", f.FormEnd(), "</FORM>"

' Value source: Fields first, the Value argument only for a missing key.
f.Fields.Item("City") = "Oslo"
CheckEqual "value from Fields", f.TextField("City", 0, "Bergen", -1), H("<INPUT TYPE=`TEXT` ID=`City` NAME=`City` VALUE=`Oslo`>")
f.Fields.Item("City") = ""
CheckEqual "empty Fields item", f.TextField("City", 0, "Bergen"), H("<INPUT TYPE=`TEXT` ID=`City` NAME=`City`>")
f.Fields.Item("City") = Null
CheckEqual "Null Fields item", f.HiddenField("City", "x"), H("<INPUT TYPE=`HIDDEN` ID=`City` NAME=`City`>")
CheckEqual "value argument", f.TextField("Town", 0, "Bergen"), H("<INPUT TYPE=`TEXT` ID=`Town` NAME=`Town` VALUE=`Bergen`>")
CheckEqual "all text field parts", f.TextField("T", 10, H("a`b&c<"), 5, H("onclick=`x`")), _
    H("<INPUT TYPE=`TEXT` ID=`T` NAME=`T` MAXLENGTH=`10` VALUE=`a&quot;b&c<` SIZE=`5` onclick=`x`>")
CheckEqual "empty name", f.TextField(""), H("<INPUT TYPE=`TEXT` ID=`` NAME=``>")
CheckEqual "password", f.PasswordField("P", 8, 4, "x"), H("<INPUT TYPE=`PASSWORD` ID=`P` NAME=`P` MAXLENGTH=`8` SIZE=`4` x>")
CheckEqual "password without sizes", f.PasswordField("P"), H("<INPUT TYPE=`PASSWORD` ID=`P` NAME=`P`>")
CheckEqual "hidden", f.HiddenField("Hid", "v"), H("<INPUT TYPE=`HIDDEN` ID=`Hid` NAME=`Hid` VALUE=`v`>")
CheckEqual "hidden without value", f.HiddenField("Hid"), H("<INPUT TYPE=`HIDDEN` ID=`Hid` NAME=`Hid`>")
CheckEqual "form button", f.FormButton("B", "Go"), H("<INPUT ID=`B` NAME=`B` TYPE=`BUTTON` VALUE=`Go`>")
CheckEqual "submit", f.FormButton("B", "Go", "SUBMIT", "x"), H("<INPUT ID=`B` NAME=`B` TYPE=`SUBMIT` VALUE=`Go` x>")
CheckEqual "button markup", f.Button("<b>Save</b>"), H("<BUTTON TYPE=`BUTTON`><b>Save</b></BUTTON>")
CheckEqual "button without type", f.Button("X", "", "id=`b`"), "<BUTTON id=`b`>X</BUTTON>"
CheckEqual "memo", f.MemoField("M", 0), H("<TEXTAREA NAME=`M` ID=`M` COLS=`0` ROWS=`3`></TEXTAREA>")
CheckEqual "memo text escaped", f.MemoField("M", 40, -5, "a</TEXTAREA><script>&"), _
    H("<TEXTAREA NAME=`M` ID=`M` COLS=`40` ROWS=`-5`>a&lt;/TEXTAREA&gt;&lt;script&gt;&amp;</TEXTAREA>")

' Option lists and selections.
CheckEqual "check boxes", f.CheckboxField("fruit", "a=Apple;b=Banana", "B"), _
    H("<INPUT TYPE=`CHECKBOX` NAME=`fruit` ID=`fruita` VALUE=`a`><LABEL FOR=`fruita`> Apple</LABEL>&nbsp;") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`fruit` ID=`fruitb` VALUE=`b` CHECKED><LABEL FOR=`fruitb`> Banana</LABEL>&nbsp;")
CheckEqual "no options", f.CheckboxField("c", ""), ""
CheckEqual "Empty options", f.CheckboxField("c", Empty), ""
CheckEqual "plain words, vertical", f.CheckboxField("w", "x;y", Empty, "VERTICAL", "m"), _
    H("<INPUT TYPE=`CHECKBOX` NAME=`w` ID=`wx` VALUE=`x` m><LABEL FOR=`wx`> x</LABEL><BR>") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`w` ID=`wy` VALUE=`y` m><LABEL FOR=`wy`> y</LABEL><BR>")
CheckEqual "layout in small letters", f.RadioField("l", "x", Empty, "horizontal") & f.CheckboxField("l", "x", Empty, "Horizontal"), _
    H("<INPUT TYPE=`RADIO` NAME=`l` ID=`lx` VALUE=`x`><LABEL FOR=`lx`> x</LABEL>&nbsp;") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`l` ID=`lx` VALUE=`x`><LABEL FOR=`lx`> x</LABEL>&nbsp;")
Set d = CreateObject("Kestrine.Dictionary")
d.Add H("x` onmouseover=`y"), "<i>label</i>"
CheckEqual "option key escaped in attributes", f.CheckboxField("k", d), _
    H("<INPUT TYPE=`CHECKBOX` NAME=`k` ID=`kx&quot; onmouseover=&quot;y` VALUE=`x&quot; onmouseover=&quot;y`>") & _
    H("<LABEL FOR=`kx&quot; onmouseover=&quot;y`> <i>label</i></LABEL>&nbsp;")
CheckEqual "check list box", f.CheckListboxField("c", "a=A", "100px", "50px"), _
    H("<DIV STYLE=`overflow: auto; width: 100px; height: 50px; border: 1px solid black;`>") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`c` ID=`ca` VALUE=`a`><LABEL FOR=`ca`> A</LABEL><BR></DIV>")
CheckEqual "radio with a number selects nothing", f.RadioField("r", "1=One;2=Two", 2), _
    H("<INPUT TYPE=`RADIO` NAME=`r` ID=`r1` VALUE=`1`><LABEL FOR=`r1`> One</LABEL>&nbsp;") & _
    H("<INPUT TYPE=`RADIO` NAME=`r` ID=`r2` VALUE=`2`><LABEL FOR=`r2`> Two</LABEL>&nbsp;")
CheckEqual "radio with a string", f.RadioField("r", "1=One;2=Two", "2", "V"), _
    H("<INPUT TYPE=`RADIO` NAME=`r` ID=`r1` VALUE=`1`><LABEL FOR=`r1`> One</LABEL><BR>") & _
    H("<INPUT TYPE=`RADIO` NAME=`r` ID=`r2` VALUE=`2` CHECKED><LABEL FOR=`r2`> Two</LABEL><BR>")
CheckEqual "radio is case-sensitive", InStr(f.RadioField("r", "a=A", "A"), "CHECKED"), 0
CheckEqual "select", f.SelectField("s", "a=A;b=B", 1, "b"), _
    H("<SELECT NAME=`s` ID=`s` SIZE=`1`><OPTION VALUE=`a`>A<OPTION VALUE=`b` SELECTED>B</SELECT>")
CheckEqual "options only", f.SelectField("s", "a=A;b=B", 3, "a;b", False, "ignored"), _
    H("<OPTION VALUE=`a` SELECTED>A<OPTION VALUE=`b` SELECTED>B")
f.Fields.Item("s") = "a"
CheckEqual "selection from Fields", f.SelectField("s", "a=A;b=B", 2, "b", True, "x"), _
    H("<SELECT NAME=`s` ID=`s` SIZE=`2` x><OPTION VALUE=`a` SELECTED>A<OPTION VALUE=`b`>B</SELECT>")
f.Fields.Item("rr") = "1"
CheckEqual "radio from Fields", InStr(f.RadioField("rr", "1=One", "2"), "CHECKED") > 0, True
Set sub1 = CreateObject("Kestrine.Dictionary")
sub1.Add "red", "red"
sub1.Add "blue", "blue"
Set f.Fields.Item("color") = sub1
CheckEqual "nested Dictionary selects its keys", f.CheckboxField("color", "red;green;blue"), _
    H("<INPUT TYPE=`CHECKBOX` NAME=`color` ID=`colorred` VALUE=`red` CHECKED><LABEL FOR=`colorred`> red</LABEL>&nbsp;") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`color` ID=`colorgreen` VALUE=`green`><LABEL FOR=`colorgreen`> green</LABEL>&nbsp;") & _
    H("<INPUT TYPE=`CHECKBOX` NAME=`color` ID=`colorblue` VALUE=`blue` CHECKED><LABEL FOR=`colorblue`> blue</LABEL>&nbsp;")

' Refused option lists.
On Error Resume Next
Dim html
html = f.CheckboxField("c", Null)
CheckError "values without text", &H80070057, "Kestrine.WebForm.1", "Values parameter must be a Dictionary or convertable to a string"
html = f.SelectField("c", "a", 1, Null)
CheckError "selection without text", &H80070057, "Kestrine.WebForm.1", "SelectedValues parameter must be a Dictionary or convertable to a string"
html = f.CheckListboxField("c", Null, "1", "2")
CheckNoError "a refused list inside the frame"
On Error GoTo 0
CheckEqual "frame without boxes", html, H("<DIV STYLE=`overflow: auto; width: 1; height: 2; border: 1px solid black;`></DIV>")

' The delimiter and the Fields object.
f.FieldDelimiter = ""
CheckEqual "empty delimiter", f.FieldDelimiter, ";"
f.FieldDelimiter = ","
CheckEqual "Fields follow the delimiter", f.Fields.Delimiter, ","
CheckEqual "options split at commas", f.SelectField("z", "a=A,b=B", 1, "b", False), H("<OPTION VALUE=`a`>A<OPTION VALUE=`b` SELECTED>B")
Set d = CreateObject("Kestrine.Dictionary")
d("Town") = "Molde"
Set f.Fields = d
CheckEqual "Fields replaced", f.TextField("Town"), H("<INPUT TYPE=`TEXT` ID=`Town` NAME=`Town` VALUE=`Molde`>")
CheckEqual "its delimiter kept", d.Delimiter, ";"
Set f.Fields = Nothing
CheckEqual "Fields made anew", f.Fields.Count, 0
CheckEqual "with the delimiter", f.Fields.Delimiter, ","

Done

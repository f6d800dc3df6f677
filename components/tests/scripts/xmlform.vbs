' The XML form of Dictionary and List: the writer's bytes, the reader's rules, round
' trips, the text-form fallback, failures, and documents that try to reach outside.
Const E_FAIL = &H80004005
Const E_INVALIDARG = &H80070057
Const TOO_DEEP = &H800703E9
Const TOO_DEEP_TEXT = "Collections are nested more than 100 levels deep"
Const PARSE_FAILED = "Error parsing XML!"
Const ENTITIES_TOO_LONG = "Entity references expand the XML to more than 10 times its length"
Const ATTRIBUTES_TOO_LONG = "Attribute names and values take more than 10 times the XML's length"
Const DOCUMENT_TYPE_TOO_COSTLY = "Entity references in the document type expand too far"
Const SOURCE = "Kestrine.Dictionary.1"
Const LIST_SOURCE = "Kestrine.List.1"

Dim d, l, sub1, e, text, i, inner, other, attributes

' Each part followed by CR LF (Wine's VBScript has no Join).
Function Lines(parts)
    Dim part
    Lines = ""
    For Each part In parts
        Lines = Lines & part & vbCrLf
    Next
End Function

' Line n (from 1) of a text of CR LF terminated lines (Wine's VBScript has no Split).
Function LineAt(text, n)
    Dim start, k
    start = 1
    For k = 2 To n
        start = InStr(start, text, vbCrLf) + 2
    Next
    LineAt = Mid(text, start, InStr(start, text, vbCrLf) - start)
End Function

Function Loaded(xml)
    Set Loaded = NewDictionary()
    Loaded.XML = xml
End Function

' --- The writer: the documented example, byte for byte.
Set d = NewDictionary()
d("a") = "x & y"
d("n") = Null
Set sub1 = NewDictionary()
sub1("b") = 1
Set d("sub") = sub1
Set d("lst") = NewList("1;2")
Dim example
example = Lines(Array("<dictionary>", "  <a>x &amp; y</a>", "  <n/>", "  <sub>", "    <b>1</b>", "  </sub>", _
    "  <lst>", "    <list>1</list>", "    <list>2</list>", "  </lst>", "</dictionary>"))
CheckEqual "the example's eleven lines", d.XML, example
CheckEqual "XML get answers a string", TypeName(d.XML), "String"
Set attributes = d.Attributes
attributes("id") = 7
CheckEqual "a root attribute", LineAt(d.XML, 1), "<dictionary id=""7"">"

' Writer cases: (what the collection holds, its XML).
Set d = NewDictionary()
d.Name = "root"
d("e") = Empty
d("s") = ""
d("q") = "<b>""quoted"" & 'single'</b>"
d("c") = "<![CDATA[a&b]]>"
d("bad key") = 1
Set d("empty") = NewDictionary()
CheckEqual "tags, empty values, only & escaped, keys as stored", d.XML, Lines(Array("<root>", "  <e/>", "  <s/>", _
    "  <q><b>""quoted"" &amp; 'single'</b></q>", "  <c><![CDATA[a&amp;b]]></c>", "  <bad key>1</bad key>", _
    "  <empty>", "  </empty>", "</root>"))

Set l = NewList("1;2")
l.Name = "item"
Set attributes = l.Attributes
attributes("n") = "a&b"
Set attributes("o") = NewDictionary()
Set attributes("p") = NewList("")
attributes("z") = Null
Set d = NewDictionary()
d("k") = 3
l.Add d
l.Add NewList("x")
CheckEqual "a list: item tags, nested collections under their own tags, attribute texts", l.XML, _
    Lines(Array("<item n=""a&amp;b"" o=""[Dictionary object]"" p=""[List object]"" z=""ERROR: Unsupported type"">", _
    "  <item>1</item>", "  <item>2</item>", "  <dictionary>", "    <k>3</k>", "  </dictionary>", _
    "  <list>", "    <list>x</list>", "  </list>", "</item>"))
Set d = NewDictionary()
Set d("key") = l
CheckEqual "a list under a key takes the key as tag, its items keep the list's name", LineAt(d.XML, 3), "    <item>1</item>"
CheckEqual "an empty list", NewList("").XML, Lines(Array("<list>", "</list>"))

' --- The reader: (document, dump of the loaded dictionary).
Dim reads
reads = Array( _
    Array("<r><a>1</a><b>two</b></r>", "{<a>=<1>,<b>=<two>}"), _
    Array("<r><a>1</a><a>2</a><a>3</a></r>", "{<a>=[<1>,<2>,<3>]}"), _
    Array("<r><A>1</A><a>2</a></r>", "{<A>=[<1>,<2>]}"), _
    Array("<r><a/><b></b></r>", "{<a>=<>,<b>=<>}"), _
    Array("<r>text<!--c--><?pi x?><a>1</a>tail</r>", "{<a>=<1>}"), _
    Array("<r><a q=""1"">t</a></r>", "{<a>=<t>}"), _
    Array("<r><c><![CDATA[x<y&z]]></c></r>", "{<c>=<<![CDATA[x<y&z]]>>}"), _
    Array("<r><c>a&amp;b&lt;c</c></r>", "{<c>=<a&b<c>}"), _
    Array("<r><s><x>1</x><y>2</y></s></r>", "{<s>={<x>=<1>,<y>=<2>}}"), _
    Array("<r><a><a>1</a><a>2</a></a></r>", "{<a>=[<1>,<2>]}"), _
    Array("<r><k><it><x>1</x></it><it><x>2</x></it></k></r>", "{<k>=[{<x>=<1>},{<x>=<2>}]}"), _
    Array("<r><k><dictionary><x>1</x></dictionary></k></r>", "{<k>={<dictionary>={<x>=<1>}}}"), _
    Array("<r><lst><list>1</list><list>2</list></lst></r>", "{<lst>={<list>=[<1>,<2>]}}"), _
    Array("<r><m>t<i/></m></r>", "{<m>={<i>=<>}}"), _
    Array("<r><m><!--only a comment--></m></r>", "{<m>={}}"), _
    Array("<r><m>a<![CDATA[b]]></m></r>", "{<m>={}}"), _
    Array("<?xml version=""1.0""?>" & vbCrLf & "<!-- before --><r><a>1</a></r>", "{<a>=<1>}"))
For Each e In reads
    CheckEqual "reads " & e(0), Dump(Loaded(e(0))), e(1)
Next

Set d = Loaded("<root id=""7"" Id=""8"" x=""a&amp;b""><a>1</a></root>")
CheckEqual "the root's tag becomes the name", d.Name, "root"
' The parser gives the attributes sorted by name: of the two folded names, Id comes first and stays.
CheckEqual "root attributes, the first of two folded names kept", Dump(d.Attributes), "{<Id>=<8>,<x>=<a&b>}"
Set d = Loaded("<r><a>1</a><a>2</a></r>")
CheckEqual "repeated elements give a List", TypeName(d("a")), "IList"
CheckEqual "named after the element", d("a").Name, "a"
Set d = Loaded("<r><k><it><x>1</x></it><it><x>2</x></it></k></r>")
CheckEqual "a list of dictionaries named alike takes the key as name", d("k").Name, "k"
CheckEqual "its dictionaries keep their tag", d("k")(1).Name, "it"
Set d = Loaded("<r><s k=""v""><x>1</x></s></r>")
CheckEqual "attributes of a nested dictionary", d("s").Attributes("k"), "v"
Set d = Loaded("<r><k z=""1""><k>1</k><k>2</k></k></r>")
CheckEqual "a collapsed list takes the attributes of its element", Dump(d("k").Attributes), "{<z>=<1>}"
Set d = Loaded("<r><e>" & vbCrLf & "  </e></r>")
CheckEqual "an element with white space only is a text", d("e"), vbLf & "  "

' --- Round trips.
Set d = NewDictionary()
d("s") = "text"
d("n") = 12.5
d("z") = Null
d("m") = Empty
d("blank") = ""
Set inner = NewDictionary()
inner("deep") = "x"
Set d("sub") = inner
Set l = NewList("")
l.Name = "rep"
l.Add "1"
l.Add "2"
Set d("rep") = l
Set l = NewList("")
l.Name = "k"
For i = 1 To 2
    Set inner = NewDictionary()
    inner.Name = "k"
    inner("v") = i
    l.Add inner
Next
Set d("k") = l
Set other = Loaded(d.XML)
CheckEqual "round trip: strings stay, numbers and empties become strings", Dump(other), _
    "{<s>=<text>,<n>=<12.5>,<z>=<>,<m>=<>,<blank>=<>,<sub>={<deep>=<x>},<rep>=[<1>,<2>],<k>=[{<v>=<1>},{<v>=<2>}]}"
CheckEqual "round trip: an unnamed dictionary comes back named", other.Name, "dictionary"
CheckEqual "round trip: writing what was read gives the same text", other.XML, d.XML
Set d = NewDictionary()
d("c") = "<![CDATA[a&b<c]]>"
Set other = Loaded(d.XML)
CheckEqual "a CDATA value comes back with its markers, its & as &amp;", other("c"), "<![CDATA[a&amp;b<c]]>"
d("c") = "<![CDATA[a<b>c]]>"
Set other = Loaded(Loaded(d.XML).XML)
CheckEqual "a CDATA value without & survives repeated round trips", other("c"), "<![CDATA[a<b>c]]>"
Set d = NewDictionary()
d("v") = "a<b"
On Error Resume Next
Set other = Loaded(d.XML)
Check "a < in a plain value does not read back", Err.Number <> 0 Or other("v") <> "a<b"
Err.Clear
On Error GoTo 0

' --- XML put: the text form, clearing, failures.
Set d = NewDictionary()
d.Name = "kept"
d("old") = 1
Set attributes = d.Attributes
attributes("at") = 1
d.XML = "a=1;b=2"
CheckEqual "a text not beginning with < is the text form", Dump(d), "{<a>=<1>,<b>=<2>}"
CheckEqual "the attributes were cleared", d.HasAttributes, False
CheckEqual "the name stays for the text form", d.Name, "kept"
d.XML = ""
CheckEqual "an empty text only clears", d.Count, 0
d("old") = 1
On Error Resume Next
d.XML = Array(1, 2)
CheckError "a value without a string", E_INVALIDARG, SOURCE, "Invalid parameter."
CheckEqual "and the dictionary is empty", d.Count, 0
Dim broken
broken = Array("<r><a>1</a>", "<r><a>1</b></r>", "<", "<r/><s/>", "<r>&undefined;</r>", "<r a=""1"" a=""2""/>")
For Each e In broken
    d("old") = 1
    d.XML = e
    CheckError "fatal parse error in " & e, E_FAIL, SOURCE, PARSE_FAILED
    CheckEqual "nothing loaded from " & e, d.Count, 0
Next
On Error GoTo 0

' --- Union loads XML text too.
Set d = NewDictionary()
d("a") = "mine"
d.Union "<r><a>theirs</a><b>2</b></r>"
CheckEqual "Union with XML adds the missing keys", Dump(d), "{<a>=<mine>,<b>=<2>}"
d.Union "<r><c>"
CheckEqual "Union with a broken document adds nothing", d.Count, 2

' --- Nesting limits.
Set d = NewDictionary()
Set d("self") = d
On Error Resume Next
text = d.XML
CheckError "a dictionary holding itself", TOO_DEEP, SOURCE, TOO_DEEP_TEXT
Set l = NewList("")
l.Add l
text = l.XML
CheckError "a list holding itself", TOO_DEEP, LIST_SOURCE, TOO_DEEP_TEXT
On Error GoTo 0
d.Remove "self"
l.Remove 1
text = String(150, "~")
text = Replace(text, "~", "<e><x/>") & Replace(text, "~", "</e>")
On Error Resume Next
Set d = Loaded("<r>" & text & "</r>")
CheckError "a document nested too deeply", TOO_DEEP, SOURCE, TOO_DEEP_TEXT
On Error GoTo 0
text = String(90, "~")
text = Replace(text, "~", "<e><x/>") & Replace(text, "~", "</e>")
Set d = Loaded("<r>" & text & "</r>")
CheckEqual "90 levels load", d("e")("e")("x"), ""

' --- A load that stopped early reads the rest of the document all the same: well formed,
' it keeps what was loaded; not well formed, it loads nothing.
Dim deep, deepEnd
deep = Replace(String(150, "~"), "~", "<e><x/>")
deepEnd = Replace(String(150, "~"), "~", "</e>")
On Error Resume Next
Set d = NewDictionary()
d.Name = "before"
d.XML = "<r><a>1</a>" & deep & deepEnd & "</r>"
CheckError "well formed and nested too deeply", TOO_DEEP, SOURCE, TOO_DEEP_TEXT
CheckEqual "keeps what came before the nesting", d("a") & "|" & d.Name, "1|r"
For Each e In Array("<r><a>1</a>" & deep, "<r><a>1</a>" & deep & deepEnd & "<b>", _
                    "<r><a>1</a>" & deep & deepEnd & "</r><s/>", "<r><a>1</a>" & deep & deepEnd & "&undefined;</r>")
    Set d = NewDictionary()
    d.Name = "before"
    d.XML = e
    CheckError "nested too deeply and not well formed (" & Len(e) & " characters)", E_FAIL, SOURCE, PARSE_FAILED
    CheckEqual "loads nothing (" & Len(e) & " characters)", d.Count & "|" & d.Name, "0|before"
Next
On Error GoTo 0

' --- Entities: the predefined ones are not limited, expansion is, nothing external is read.
text = "<r><a>" & Replace(String(3000, "~"), "~", "&amp;&lt;") & "</a></r>"
Set d = Loaded(text)
CheckEqual "thousands of predefined entities", Len(d("a")), 6000
Set d = Loaded("<!DOCTYPE r [<!ENTITY w ""word"">]><r><a>&w; &w;</a></r>")
CheckEqual "an internal entity", d("a"), "word word"
Dim laughs
laughs = "<!DOCTYPE r [<!ENTITY l0 ""ha"">"
For i = 1 To 9
    laughs = laughs & "<!ENTITY l" & i & " """ & Replace(String(10, "~"), "~", "&l" & (i - 1) & ";") & """>"
Next
laughs = laughs & "]><r><a>&l9;</a></r>"
On Error Resume Next
Set d = NewDictionary()
d.XML = laughs
CheckError "entities expanding into a billion are refused", E_FAIL, SOURCE, ENTITIES_TOO_LONG
CheckEqual "and load nothing", d.Count, 0
On Error GoTo 0

' Entity references produce at most 10 times the document's length, each counted at the
' length of the longest entity. One entity of 1000 characters used n times in an element:
' the document has 25 + 1000 + 4 + 6 + 3n + 8 = 1043 + 3n characters, so 10 uses (10730
' characters allowed, 10000 produced) load and 11 (10760 allowed, 11000 wanted) do not.
Function EntityDocument(length, before, uses, after)
    EntityDocument = "<!DOCTYPE r [<!ENTITY e """ & String(length, "x") & """>]>" & before & _
        Replace(String(uses, "~"), "~", "&e;") & after
End Function
text = EntityDocument(1000, "<r><a>", 10, "</a></r>")
CheckEqual "the document's length", Len(text), 1073
CheckEqual "expansions within the bound load", Len(Loaded(text)("a")), 10000
Dim expanding
expanding = Array(EntityDocument(1000, "<r><a>", 11, "</a></r>"), _
    EntityDocument(100000, "<r><a>", 999, "</a></r>"), _
    EntityDocument(100000, "<r v=""", 999, """/>"), _
    EntityDocument(100000, "<r><a><b v=""", 999, """/></a></r>"), _
    EntityDocument(100000, "<r><a>1</a><b w=""", 999, """/></r>"))
On Error Resume Next
For Each e In expanding
    Set d = NewDictionary()
    d.XML = e
    CheckError "entities expanding beyond the bound (" & Len(e) & " characters)", E_FAIL, SOURCE, ENTITIES_TOO_LONG
    CheckEqual "load nothing (" & Len(e) & " characters)", d.Count, 0
Next
On Error GoTo 0

' Attribute defaults are expanded while the document type is read: a few expansions
' there load, a thousand of them (the laughs three levels deep) are refused.
Set d = Loaded("<!DOCTYPE r [<!ENTITY w ""word""><!ATTLIST r a CDATA ""&w; &w;"">]><r><b>1</b></r>")
CheckEqual "entities in an attribute default", d.Attributes("a") & "|" & d("b"), "word word|1"
laughs = "<!DOCTYPE r [<!ENTITY l0 ""ha"">"
For i = 1 To 3
    laughs = laughs & "<!ENTITY l" & i & " """ & Replace(String(10, "~"), "~", "&l" & (i - 1) & ";") & """>"
Next
On Error Resume Next
Set d = NewDictionary()
d("old") = 1
d.XML = laughs & "<!ATTLIST r a CDATA ""&l3;"">]><r><b>1</b></r>"
CheckError "a thousand expansions in an attribute default", E_FAIL, SOURCE, DOCUMENT_TYPE_TOO_COSTLY
CheckEqual "load nothing", d.Count, 0
On Error GoTo 0

' Attribute defaults are filled in for every element that takes them, and their names'
' and values' characters count with every other value's against 10 times the document's
' length. A default `value` of the attribute `name` on n elements <e><x/></e>: the
' document has 25 + name + 8 + value + 4 + 3 + 11n + 4 characters, the attributes take
' (name + value) * n (the empty <x/> none).
Function DefaultsDocument(name, value, elements)
    DefaultsDocument = "<!DOCTYPE r [<!ATTLIST e " & name & " CDATA """ & value & """>]><r>" & _
        Replace(String(elements, "~"), "~", "<e><x/></e>") & "</r>"
End Function
' A value of 1000 characters, or a name of 1000 with an empty value, on 11 elements:
' 11011 or 11000 taken, 10 * 1166 = 11660 or 10 * 1165 = 11650 allowed.
text = DefaultsDocument("d", String(1000, "x"), 11)
CheckEqual "the defaults document's length", Len(text), 1166
Set d = Loaded(text)
CheckEqual "defaults within the bound load", d("e").Count & "|" & Len(d("e")(11).Attributes("d")), "11|1000"
text = DefaultsDocument(String(1000, "n"), "", 11)
CheckEqual "the defaulted names document's length", Len(text), 1165
Set d = Loaded(text)
CheckEqual "defaulted names within the bound load", d("e").Count & "|" & d("e")(11).Attributes.Count, "11|1"
Set d = Loaded("<!DOCTYPE r [<!ATTLIST e d CDATA ""ab"">]><r><e><x/></e><e d=""c""><x/></e><e><x/></e></r>")
CheckEqual "small defaults on each element", _
    d("e")(1).Attributes("d") & "|" & d("e")(2).Attributes("d") & "|" & d("e")(3).Attributes("d"), "ab|c|ab"
' The same on 12 elements: 12012 or 12000 wanted, 11770 or 11760 allowed. 20000
' characters on 2000 elements, as a value written out or as one entity reference, or as
' a name with a one-character value: 40 million wanted from a document of about 42000
' characters.
Dim defaulted
defaulted = Array(DefaultsDocument("d", String(1000, "x"), 12), DefaultsDocument(String(1000, "n"), "", 12), _
    DefaultsDocument("d", String(20000, "x"), 2000), DefaultsDocument(String(20000, "n"), "v", 2000), _
    "<!DOCTYPE r [<!ENTITY v """ & String(20000, "x") & """><!ATTLIST e d CDATA ""&v;"">]><r>" & _
        Replace(String(2000, "~"), "~", "<e><x/></e>") & "</r>")
On Error Resume Next
For Each e In defaulted
    Set d = NewDictionary()
    d("old") = 1
    d.XML = e
    CheckError "defaults beyond the bound (" & Len(e) & " characters)", E_FAIL, SOURCE, ATTRIBUTES_TOO_LONG
    CheckEqual "load nothing (" & Len(e) & " characters)", d.Count, 0
Next
On Error GoTo 0

Dim fso, temp, secret, secretUrl, dtd, dtdUrl
Set fso = CreateObject("Scripting.FileSystemObject")
' Files on the host's drive, which the parser would open if it were let (Wine's C: drive
' paths fail for other reasons and would prove nothing).
temp = CreateObject("WScript.Shell").CurrentDirectory
secret = fso.BuildPath(temp, "kestrine-xml-secret.txt")
dtd = fso.BuildPath(temp, "kestrine-xml-leak.dtd")
Dim file
Set file = fso.CreateTextFile(secret, True)
file.Write "SECRET"
file.Close
Set file = fso.CreateTextFile(dtd, True)
file.Write "<!ENTITY leak ""SECRET"">"
file.Close
secretUrl = "file:///" & Replace(secret, "\", "/")
dtdUrl = "file:///" & Replace(dtd, "\", "/")
Dim outside
outside = Array( _
    "<!DOCTYPE r [<!ENTITY x SYSTEM """ & secretUrl & """>]><r><a>&x;</a></r>", _
    "<!DOCTYPE r [<!ENTITY x SYSTEM """ & secret & """>]><r><a>&x;</a></r>", _
    "<!DOCTYPE r [<!ENTITY % p SYSTEM """ & dtdUrl & """>%p;]><r><a>&leak;</a></r>", _
    "<!DOCTYPE r SYSTEM """ & dtdUrl & """><r><a>&leak;</a></r>", _
    "<!DOCTYPE r [<!ENTITY x SYSTEM ""kestrine-xml-secret.txt"">]><r><a>&x;</a></r>")
For Each e In outside
    Set d = NewDictionary()
    On Error Resume Next
    d.XML = e
    text = d.AsString
    On Error GoTo 0
    Check "no file read by " & e & " (" & text & ")", InStr(text, "SECRET") = 0
Next
fso.DeleteFile secret
fso.DeleteFile dtd


' --- Documents without a document element, and failures after part of a document was read.
Dim noElement
noElement = Array("<?xml version=""1.0""?>", "<!-- only a comment -->", "<?pi only?>" & vbCrLf, _
    "<!DOCTYPE r [<!ENTITY w ""word"">]>")
Set d = NewDictionary()
d.Name = "before"
On Error Resume Next
For Each e In noElement
    d("old") = 1
    d.XML = e
    CheckError "no document element in " & e, E_INVALIDARG, SOURCE, _
        "The only supported data type is a valid XML document string."
    CheckEqual "nothing loaded without a document element: " & e, d.Count, 0
Next
For Each e In Array("<!-- c -->junk", "<?xml version=""1.0""?>junk", "<!-- c --><", "<!DOCTYPE r [")
    d.XML = e
    CheckError "not well formed, no element either: " & e, E_FAIL, SOURCE, PARSE_FAILED
Next
Dim partial
partial = Array("<r x=""1""><a>1</a><b><c>2</c></b><a>3</a><d>", "<r x=""1""><a>1</a><b><c>2</c></b></r><s/>", _
    "<r x=""1""><a>1</a><b>2</b>&undefined;</r>")
For Each e In partial
    d.XML = e
    CheckError "a fatal error after entries were read: " & e, E_FAIL, SOURCE, PARSE_FAILED
    CheckEqual "no entry stays: " & e, d.Count, 0
    CheckEqual "no attribute stays: " & e, d.HasAttributes, False
    CheckEqual "the name stays: " & e, d.Name, "before"
Next
On Error GoTo 0

' --- Collapsing a list of dictionaries named alike keeps the element's attributes.
Set d = Loaded("<r><k z=""1"" y=""2""><it><x>1</x></it><it><x>2</x></it></k></r>")
CheckEqual "a list of dictionaries named alike under an element with attributes", d("k").Name, "k"
CheckEqual "takes the element's attributes", Dump(d("k").Attributes), "{<y>=<2>,<z>=<1>}"
CheckEqual "its dictionaries keep their own", d("k")(2)("x"), "2"

' --- Attribute texts of objects that are neither a dictionary nor a list.
Set d = NewDictionary()
Set attributes = d.Attributes
Set attributes("none") = Nothing
Set attributes("other") = CreateObject("Scripting.Dictionary")
CheckEqual "Nothing and other objects as attributes", LineAt(d.XML, 1), _
    "<dictionary none=""[object]"" other=""[object]"">"

Done

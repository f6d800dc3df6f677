' Formatter from a script: SQL literals, replacement, attribute escaping, and SafeField
' on recordsets of the test database.
Dim f, db, rs
Set f = CreateObject("Kestrine.Formatter")

' value, SqlStr, SqlParm (NullAllowed left at its default, True)
Sub CheckSql(name, value, quoted, bare)
    CheckEqual name & " SqlStr", f.SqlStr(value), quoted
    CheckEqual name & " SqlParm", f.SqlParm(value), bare
End Sub

CheckSql "apostrophe", "It's", "'It''s'", "It''s"
CheckSql "apostrophes", "a'b'c", "'a''b''c'", "a''b''c"
CheckSql "only apostrophes", "''", "''''''", "''''"
CheckSql "empty text", "", "null", "null"
CheckSql "Null", Null, "null", "null"
CheckSql "Empty", Empty, "null", "null"
CheckSql "number", 42, "'42'", "42"
CheckSql "negative", -3.5, "'-3.5'", "-3.5"
CheckSql "boolean", True, "'-1'", "-1"
CheckSql "date", DateSerial(2024, 3, 5), "'3/5/2024'", "3/5/2024"
CheckSql "nothing else escaped", "a\b%c[d]""e", "'a\b%c[d]""e'", "a\b%c[d]""e"
CheckSql "object without text", f, "null", "null"

CheckEqual "empty no nulls SqlStr", f.SqlStr("", False), "''"
CheckEqual "Null no nulls SqlStr", f.SqlStr(Null, False), "''"
CheckEqual "Empty no nulls SqlParm", f.SqlParm(Empty, False), ""
CheckEqual "text no nulls", f.SqlStr("x", False), "'x'"

CheckEqual "StrReplace hyphens", f.StrReplace("a-b-c", "-", ""), "abc"
CheckEqual "StrReplace empty source", f.StrReplace("", "a", "b"), ""
CheckEqual "StrReplace no rescan", f.StrReplace("aaa", "aa", "b"), "ba"
CheckEqual "StrReplace grows", f.StrReplace("xx", "x", "xx"), "xxxx"
CheckEqual "StrReplace case", f.StrReplace("ABC", "b", "x"), "ABC"
CheckEqual "StrReplace empty search", f.StrReplace("abc", "", "x"), "abc"

CheckEqual "ValueStr quotes", f.ValueStr("say ""hi"" & bye"), "say &quot;hi&quot; & bye"
CheckEqual "ValueStr markup", f.ValueStr("<a href='x'>"), "<a href='x'>"
CheckEqual "ValueStr empty", f.ValueStr(""), ""

' SafeField on the People table: Ann (1) and Bob (2).
Set db = NewDatabase()
Set rs = OpenRecords(db, "select * from People order by ID")
CheckEqual "SafeField by name", f.SafeField(rs, "Name"), "Ann"
CheckEqual "SafeField by position", f.SafeField(rs, 0), 1
CheckEqual "SafeField Null field", f.SafeField(rs, "Born", "d"), Null
CheckEqual "SafeField missing field", f.SafeField(rs, "Nope", "dflt"), "dflt"
CheckEqual "SafeField missing field no default", f.SafeField(rs, "Nope"), Empty
CheckEqual "SafeField empty field name", f.SafeField(rs, Empty, "d"), "d"
CheckEqual "SafeField Nothing", f.SafeField(Nothing, "Name", "d"), "d"
CheckEqual "SafeField not a recordset", f.SafeField(NewDictionary(), "Name", "d"), "d"
CheckEqual "SafeField text", f.SafeField("rs", "Name", "d"), "d"
rs.MoveNext
CheckEqual "SafeField second row", f.SafeField(rs, "Name"), "Bob"
rs.MoveNext
CheckEqual "SafeField at EOF", f.SafeField(rs, "Name"), Empty
CheckEqual "SafeField at EOF default", f.SafeField(rs, "Name", 5), 5
rs.Close
CheckEqual "SafeField closed", f.SafeField(rs, "Name", "d"), "d"
Set rs = OpenRecords(db, "select * from People where 1 = 0")
CheckEqual "SafeField empty result", f.SafeField(rs, "Name"), Empty
CheckEqual "SafeField empty result default", f.SafeField(rs, "Name", "none"), "none"

Done

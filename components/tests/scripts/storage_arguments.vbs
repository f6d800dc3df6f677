' DBStorage's argument checks, first failure first, and values that a numeric field
' cannot take. None of these may write: database_test.py checks the statement log.
Dim db, rs, list
Set db = NewDatabase()
Set list = CreateObject("Kestrine.List")

Sub CheckRefused(name, values, table, where, identity, translations, text)
    Dim result
    On Error Resume Next
    Set result = db.DBStorage(values, table, where, identity, translations)
    CheckError name, InvalidArgument, DatabaseSource, text
End Sub

Const Required = "FieldValues parameter is required!"
Const NotDictionary = "FieldValues must be a Dictionary object or string of name=value pairs!"
Const NoValues = "At least one field must be specified for the FieldValues parameter!"
Const NoWhere = "At least one field must be specified for the WhereFields parameter!"
Const OneIdentity = "Only one field can be specified when using the identity option!"
Const WhereMissing = "All WhereFields must be present as keys in FieldValues, even if there are no corresponding values!"
Const BadTranslations = "FieldTranslations must be a Dictionary object or string of name=value pairs!"

CheckRefused "Empty values before the table", Empty, "", "", False, Empty, Required
CheckRefused "Null values", Null, "People", "ID", False, Empty, Required
CheckRefused "table before where", "Name=x", "", "", False, list, "TableName parameter is required!"
CheckRefused "where before the values' kind", list, "People", "", False, Empty, "WhereFields parameter is required!"
CheckRefused "a List as values", list, "People", "Nope", True, list, NotDictionary
CheckRefused "Nothing as values", Nothing, "People", "ID", False, Empty, NotDictionary
CheckRefused "no values", "", "People", "ID", False, Empty, NoValues
CheckRefused "only delimiters", ";;", "People", "ID", False, Empty, NoValues
CheckRefused "no where fields", "Name=x", "People", ";", False, Empty, NoWhere
CheckRefused "two identity fields", "Name=x", "People", "ID;Name", True, list, OneIdentity
CheckRefused "where key missing", "Name=x", "People", "ID", False, list, WhereMissing
CheckRefused "second where key missing", "ID=1;Name=x", "People", "ID;City", False, Empty, WhereMissing
CheckRefused "a List as translations", "ID=1;Name=x", "People", "ID", False, list, BadTranslations

' A where field may be empty; nothing else was refused above, so the database was not
' reached. Numeric fields: the value must be a number or a boolean word.
CheckRefused "text for a numeric field", "ID=1;Age=abc", "People", "ID", False, Empty, _
    "The value for the numeric field Age must be a number!"
CheckRefused "text for a numeric where field", "ID=abc;Name=x", "People", "ID", False, Empty, _
    "The value for the numeric field ID must be a number!"
CheckRefused "SQL for a numeric field", "ID=1;Age=1 OR 1=1", "People", "ID", False, Empty, _
    "The value for the numeric field Age must be a number!"

Done

' DBStorage under a locale that writes numbers with a decimal comma (database_test.py
' runs this script alone in such a locale): numbers that the script holds as numbers
' reach the statement with a decimal point, as SQL reads them.
Dim db, d, rs

CheckEqual "the locale writes a decimal comma", CStr(3.5), "3,5"
Set db = NewDatabase()
Set d = NewDictionary()
d("ID") = 1
d("Score") = 3.5
Set rs = db.DBStorage(d, "People", "ID")
CheckEqual "double stored", rs("Score").Value, 3.5
d("Score") = CCur(-2.25)
Set rs = db.DBStorage(d, "People", "ID")
CheckEqual "currency stored", rs("Score").Value, -2.25
' A new row whose only number is a fraction: the insert too.
Set d = NewDictionary()
d("ID") = ""
d("Name") = "Comma"
d("Score") = 1234.5
Set rs = db.DBStorage(d, "People", "ID", True)
CheckEqual "inserted with its fraction", rs("Score").Value, 1234.5
Done

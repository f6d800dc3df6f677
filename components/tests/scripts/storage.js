// DBStorage with text outside ASCII: names and values reach the database exactly as the
// script wrote them, or the call is refused before any statement that writes. A value
// that became "?" would select another row: "\u0141ukasz" and "\u017Bukasz" would both be
// "?ukasz", and storing the second would update the first person's row.
var db = newDatabase();
var noTranslation = 0x80070459;
var E_INVALIDARG = 0x80070057;
var refusal = " cannot be converted to the system code page!";

function record(entries) {
    var d = new ActiveXObject("Kestrine.Dictionary");
    for (var i = 0; i < entries.length; i++) d.Add(entries[i][0], entries[i][1]);
    return d;
}

// Letters of the code page are stored as they stand.
var d = record([["ID", ""], ["Name", "Latin"], ["City", "\u00D8yvind"]]);
var rs = db.DBStorage(d, "People", "ID", true);
checkEqual("code page letter", rs.Fields.Item("City").Value, "\u00D8yvind");
checkEqual("identity", d.Item("ID"), 3);

var cases = [  // what, FieldValues, TableName, WhereFields, HRESULT, text
    ["a where value outside the code page", record([["Name", "\u0141ukasz"], ["City", "Gdansk"]]), "People", "Name",
     noTranslation, "The value for the field Name" + refusal],
    ["a where value that would select the same row", record([["Name", "\u017Bukasz"], ["City", "Warsaw"]]), "People",
     "Name", noTranslation, "The value for the field Name" + refusal],
    ["a full-width apostrophe", record([["ID", "1"], ["City", "O\uFF07Brien"]]), "People", "ID", noTranslation,
     "The value for the field City" + refusal],
    ["a value with a NUL", record([["ID", "1"], ["City", "Oslo\u0000x"]]), "People", "ID", E_INVALIDARG,
     "The value for the field City holds a NUL character!"],
    ["a where value with a NUL", record([["Name", "Ann\u0000x"], ["City", "Nowhere"]]), "People", "Name", E_INVALIDARG,
     "The value for the field Name holds a NUL character!"],
    ["values as text", "Name=\u0141ukasz;City=Gdansk", "People", "Name", noTranslation,
     "The FieldValues text" + refusal],
    ["a table name with a full-width letter", record([["ID", "1"], ["City", "Fw"]]), "Pe\uFF4Fple", "ID",
     noTranslation, "A table or field name" + refusal],
    ["a where field translated to a full-width letter", record([["Key", "1"], ["City", "Molde"]]), "People", "Key",
     noTranslation, "A table or field name" + refusal, record([["Key", "I\uFF24"]])]
];
for (var i = 0; i < cases.length; i++) {
    var c = cases[i];
    checkThrows("DBStorage with " + c[0], function () {
        if (c.length > 6) db.DBStorage(c[1], c[2], c[3], false, c[6]);
        else db.DBStorage(c[1], c[2], c[3], false);
    }, c[4], c[5]);
}
done();

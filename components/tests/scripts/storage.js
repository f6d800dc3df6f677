// DBStorage with text outside ASCII: a full-width apostrophe must stay inside its
// literal (it becomes the code page's default character), Latin letters survive.
var db = newDatabase();
var d = new ActiveXObject("Kestrine.Dictionary");
d.Add("ID", "");
d.Add("Name", "Fw");
d.Add("City", "O" + String.fromCharCode(0xFF07) + "Brien");
var rs = db.DBStorage(d, "People", "ID", true);
checkEqual("full-width apostrophe", rs.Fields.Item("City").Value, "O?Brien");
checkEqual("identity", d.Item("ID"), 3);

d = new ActiveXObject("Kestrine.Dictionary");
d.Add("ID", "");
d.Add("Name", "Latin");
d.Add("City", "\u00D8yvind");
rs = db.DBStorage(d, "People", "ID", true);
checkEqual("code page letter", rs.Fields.Item("City").Value, "\u00D8yvind");
checkEqual("second identity", d.Item("ID"), 4);

done();

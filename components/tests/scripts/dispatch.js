// Late-bound calls from JScript: properties read as method calls, puts through Item,
// numbers as keys, and errors as exceptions (see dispatch.vbs).
var d = new ActiveXObject("Kestrine.Dictionary");
for (var i = 1; i <= 100; i++) d.Item("k" + i) = i;
var total = 0;
for (i = 1; i <= 100; i++) total += d.Item("K" + i);
checkEqual("100 keys put and read", total, 5050);
checkEqual("Count read as a property", d.Count, 100);
checkEqual("Count called as a method", d.Count(), 100);
checkEqual("Exists called", d.Exists("k5"), true);
checkEqual("IndexOf called", d.IndexOf("k5"), 5);
d.Add(3.5, "number");
checkEqual("a fractional number as key is converted", d.Item("3.5"), "number");
d.Remove("k1");
checkEqual("Remove", d.Exists("k1"), false);
checkThrows("Add of an existing key", function () { d.Add("K2", 1); }, 0x80070005, "Key already exists in the dictionary");
checkThrows("Add with one argument", function () { d.Add("x"); }, 0x8002000E, undefined);
checkEqual("the failed calls changed nothing", d.Count, 100);

var l = new ActiveXObject("Kestrine.List");
checkEqual("List Add answers the position", l.Add("a"), 1);
l.Add(2.5);
checkEqual("a position from a fraction is converted", l.Item(1.5), 2.5);
l.Item(1) = "b";
checkEqual("put at a position", l.Item(1), "b");
checkThrows("reading past the end", function () { return l.Item(9); }, 0x8002000B, "Index out of range 1 to object.Count");
done();

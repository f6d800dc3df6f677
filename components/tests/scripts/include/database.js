// Helpers shared by the JScript tests of Formatter and Database.
var ProviderSource = "Microsoft OLE DB Provider for ODBC Drivers";

// The 32-bit script host's ExpandEnvironmentStrings keeps the terminating NUL.
function env(name) {
    return new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings("%" + name + "%").replace(/\0/g, "");
}

function newDatabase() {
    var db = new ActiveXObject("Kestrine.Database");
    db.DataSource = env("KESTRINE_TEST_CONNECT");
    return db;
}

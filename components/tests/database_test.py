#!/usr/bin/env python3
"""Formatter, Database, DBStorage and WebUI's record path against a real SQL database: a SQLite file made
here with the sqlite3 tool, reached by the scripts through Kestrine, the test ADO
(testing/ado, registered by the fixture) and ODBC. After each script the rows are read
back from Linux with sqlite3 and the test ADO's statement log is checked.

    database_test.py SCRIPTS_DIR [--decimal-comma LOCALES_DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "scripts"))
from run_script_tests import run_script, wine_run_path  # noqa: E402
from codepages_test import compile_locale  # noqa: E402

SCHEMA = """
create table People (ID integer primary key autoincrement, Name varchar(50) not null,
                     City text, Age integer, Score real, Born datetime);
insert into People (Name, City, Age, Score) values ('Ann', 'Oslo', 30, 1.5);
insert into People (Name, City, Age) values ('Bob', 'Bergen', 40);
create table Codes (Code integer, Name text, Extra text);
insert into Codes values (7, 'Widget', 'x');
insert into Codes values (8, 'Gadget', null);
insert into Codes values (7, 'Duplicate', 'y');
insert into Codes values (null, 'NoCode', 'z');
create table Odd (ID integer primary key, "we]ird" text);
insert into Odd values (1, 'before');
create table Tags (Tag text primary key, Label text);
create table Kinds (ID integer primary key, Born datetime, Token uniqueidentifier, Active boolean);
"""

failures = []


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}: expected {expected!r}, got {actual!r}")


def sql(db, query):
    result = subprocess.run(["sqlite3", "-separator", "|", db, query], capture_output=True, timeout=30)
    if result.returncode != 0:
        raise RuntimeError(f"sqlite3 {query!r}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("utf-8").splitlines()


def log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]


def statements(path):
    return [statement for _, statement in log_lines(path)]


def run(wine_run, scripts_dir, script, env):
    includes = [os.path.join(scripts_dir, "include", name) for name in ("database.vbs", "database.js")]
    passed, output = run_script(wine_run, os.path.join(scripts_dir, script), timeout=120, env=env,
                                includes=includes)
    print(f"== {script}: {'passed' if passed else 'FAILED'}")
    print(output, end="")
    if not passed:
        failures.append(f"{script} failed")


def check_storage(db, log):
    rows = sql(db, "select ID, Name, City, Age from People order by ID")
    names = [row.split("|")[1] for row in rows]
    # Ann is updated in place, Bob stays, the script's inserts follow in order.
    check("Ann after updates", rows[0], "1|Ann|Trondheim|31")
    check("Bob untouched", rows[1], "2|Bob|Bergen|40")
    check("O'Brien stored with its apostrophe", "O'Brien" in names, True)
    check("injection value stored as text", "x'); DELETE FROM People; --" in names, True)
    check("FormName translated to Name", "Zed" in names, True)
    check("rows the script made", len(rows), 6)
    check("no update without fields", sql(db, "select City from People where ID = 3"), ["Dublin"])
    check("Odd column with a bracket", sql(db, 'select "we]ird" from Odd where ID = 1'), ["after"])
    check("Tags row keyed by text", sql(db, "select Tag, Label from Tags"), ["a'b|quoted key"])

    lines = log_lines(log)
    texts = [statement for _, statement in lines]
    # One new row for each INSERT that the database took: all but the one whose Name
    # the NOT NULL constraint refused.
    inserts = [s for s in texts if s.startswith("INSERT INTO [People] ")]
    refused = [s for s in inserts if s == "INSERT INTO [People] ([Name]) VALUES(null)"]
    check("the refused insert was tried", len(refused), 1)
    check("one row per insert taken", len(rows), 2 + len(inserts) - len(refused))
    check("kinds", sql(db, "select ID, Token, Active from Kinds order by ID"),
          ["1|{6B29FC40-CA47-1067-B31D-00DD010662DA}|1", "2||0"])
    check("a date is written quoted", any(s.startswith("INSERT INTO [Kinds] ([ID], [Born], [Token], [Active]) "
                                                       "VALUES(1, '") for s in texts), True)
    check("the words written bare", [s for s in texts if s.startswith("INSERT INTO [Kinds]") and
                                     not (s.endswith(", True)") or s.endswith(", fALSE)"))], [])
    check("bracketed column with doubled bracket", any("[we]]ird] = 'after'" in s for s in texts), True)
    check("two-part table name", any(s.startswith("SELECT * FROM [main].[People] WHERE") for s in texts), True)
    check("doubled apostrophes", any("'O''Brien'" in s for s in texts), True)
    identity_updates = [s for s in texts if s.startswith("UPDATE [People]") and s.endswith(" WHERE [ID] = 3")]
    check("updates of the identity row", len(identity_updates), 2)
    check("identity left out of SET", [s for s in identity_updates if "[ID] =" in s.split(" WHERE ")[0]], [])
    check("where fields stay in SET without identity", any(
        s.startswith("UPDATE [People] SET [ID] = 1, [Name] = 'Ann'") for s in texts), True)
    check("bare numbers", any("SET [Age] = 1E3, [Score] = -3.5 WHERE" in s for s in texts), True)
    # The calls marked in the script by the table name "People" with a comment-free
    # statement sequence: every DBStorage call ran on one connection.
    calls, current = [], None
    for number, statement in lines:
        if statement.startswith("SELECT ") and statement.endswith(" WHERE 1 = 0"):
            current = [number]
            calls.append(current)
        elif current is not None:
            current.append(number)
    check("every call on one connection", [c for c in calls if len(set(c)) != 1], [])


def check_exact_text(db, log):
    check("rows: the two of the schema and the one with a code page letter",
          sql(db, "select ID, Name, City from People order by ID"),
          ["1|Ann|Oslo", "2|Bob|Bergen", "3|Latin|\u00d8yvind"])
    # Only the probes and record queries of the refused calls ran, and the one insert.
    check("statements that write", [s for s in statements(log) if s.startswith(("UPDATE", "INSERT"))],
          ["INSERT INTO [People] ([Name], [City]) VALUES('Latin', '\u00d8yvind')"])


def check_decimal_comma(db, log):
    check("numbers with a decimal point", sql(db, "select ID, Name, Score from People order by ID"),
          ["1|Ann|-2.25", "2|Bob|", "3|Comma|1234.5"])
    check("statements", [s for s in statements(log) if s.startswith(("UPDATE", "INSERT"))], [
        "UPDATE [People] SET [ID] = 1, [Score] = 3.5 WHERE [ID] = 1",
        "UPDATE [People] SET [ID] = 1, [Score] = -2.25 WHERE [ID] = 1",
        "INSERT INTO [People] ([Name], [Score]) VALUES('Comma', 1234.5)"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scripts_dir")
    parser.add_argument("--decimal-comma", metavar="LOCALES_DIR",
                        help="run only the script for a locale that writes a decimal comma")
    args = parser.parse_args()
    scripts_dir = args.scripts_dir
    wine_run = wine_run_path()
    with tempfile.TemporaryDirectory(prefix="vln-db-") as scratch:
        ini = os.path.join(scratch, "odbc.ini")

        def fresh(name):
            db = os.path.join(scratch, name + ".db")
            sql(db, SCHEMA)
            with open(ini, "w") as f:
                f.write(f"[KestrineTest]\nDriver=SQLite3\nDatabase={db}\n")
            log = os.path.join(scratch, name + ".log")
            env = dict(os.environ, ODBCINI=ini, VLN_ADO_LOG=log,
                       KESTRINE_TEST_CONNECT=f"Driver={{SQLite3}};Database={db}",
                       KESTRINE_TEST_DSN="DSN=KestrineTest")
            return db, log, env

        if args.decimal_comma:
            # Wine takes the user's number format from the process's locale.
            os.makedirs(args.decimal_comma, exist_ok=True)
            if not compile_locale(args.decimal_comma, "de_DE.UTF-8", "de_DE", "UTF-8"):
                return 1
            db, log, env = fresh("locale")
            env.update(LOCPATH=args.decimal_comma, VLN_LOCALE="de_DE.UTF-8")
            run(wine_run, scripts_dir, "storage_locale.vbs", env)
            check_decimal_comma(db, log)
            return finish()

        db, log, env = fresh("formatter")
        run(wine_run, scripts_dir, "formatter.vbs", env)
        run(wine_run, scripts_dir, "formatter.js", env)

        db, log, env = fresh("database")
        run(wine_run, scripts_dir, "database.vbs", env)
        check("code dictionary reads only", sql(db, "select count(*) from Codes"), ["4"])

        db, log, env = fresh("nocommand")
        env["VLN_ADO_REFUSE_COMMAND"] = "1"
        run(wine_run, scripts_dir, "database_nocommand.vbs", env)
        check("no update without a Command", sql(db, "select City from People where ID = 2"), ["Bergen"])
        check("no UPDATE ran", [s for s in statements(log) if s.startswith("UPDATE")], [])
        check("the record query ran", "SELECT * FROM [People] WHERE [ID] = 2" in statements(log), True)

        db, log, env = fresh("arguments")
        run(wine_run, scripts_dir, "storage_arguments.vbs", env)
        # Only the three numeric cases reach the database, each with its type probe and,
        # when the where value passes, the record query; nothing is written.
        check("statements of the argument checks", statements(log), [
            "SELECT [ID] FROM [People] WHERE 1 = 0", "SELECT * FROM [People] WHERE [ID] = 1",
            "SELECT [ID] FROM [People] WHERE 1 = 0",
            "SELECT [ID] FROM [People] WHERE 1 = 0", "SELECT * FROM [People] WHERE [ID] = 1"])
        check("rows unchanged", sql(db, "select ID, Name, Age from People"), ["1|Ann|30", "2|Bob|40"])

        db, log, env = fresh("storage")
        run(wine_run, scripts_dir, "storage.vbs", env)
        check_storage(db, log)

        db, log, env = fresh("webui")
        run(wine_run, scripts_dir, "webui.vbs", env)
        check("request stored", sql(db, "select ID, Name, City from People where Name = 'Req'"), ["3|Req|Molde"])

        db, log, env = fresh("unicode")
        run(wine_run, scripts_dir, "storage.js", env)
        check_exact_text(db, log)

    return finish()


def finish():
    for failure in failures:
        print("FAIL:", failure)
    print(f"database_test: {'FAILED' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

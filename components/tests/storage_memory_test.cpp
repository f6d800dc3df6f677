// Database.DBStorage with one allocation refused, at each allocation in turn (memory that
// comes back at once), against a SQLite table through the test ADO. A number that the
// caller holds as a number reaches the row as that number, or the call answers
// E_OUTOFMEMORY: never a Null stored with success, and never another row updated.
#include "Ado.h"
#include "Database.h"
#include "DictionaryAccess.h"
#include "Kestrine.h"
#include "SqliteTable.h"

#include <FailingAllocation.h>

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/LateBound.h>
#include <com/Object.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

com::Variant Text(const std::wstring& text) { return com::Variant::FromString(text); }

com::Variant Number(double value) {
    com::Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

class StorageMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(failing_allocation::RouteStringAllocations() & (1u << 8), 0u)
            << "the library's VariantChangeTypeEx is not routed";
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        const std::string failed =
            sqlite_table::Open("KESTRINE_STORAGE_MEMORY_DB",
                               {L"drop table if exists T", L"create table T (ID integer primary key, Amount real)",
                                L"insert into T values (1, 0)", L"insert into T values (2, 0)"},
                               connection_);
        ASSERT_EQ(failed, "");
    }
    void TearDown() override {
        failing_allocation::Disarm();
        connection_.Reset();
        CoUninitialize();
    }

    // The first field of the first record that `sql` selects.
    com::Variant Scalar(const wchar_t* sql) {
        com::Variant value;
        if (FAILED(sqlite_table::FirstField(connection_.Get(), sql, value))) return Text(L"(unreadable)");
        return value;
    }

    // The table as "rows, amount of ID 1, amount of ID 2" (Null as "null").
    std::string Table() {
        auto amount = [&](const wchar_t* sql) {
            const com::Variant value = Scalar(sql);
            if (value.vt == VT_NULL) return std::string("null");
            if (value.vt != VT_R8) return "type " + std::to_string(value.vt);
            char text[32];
            snprintf(text, sizeof text, "%.1f", value.dblVal);
            return std::string(text);
        };
        const com::Variant rows = Scalar(L"select count(*) from T");
        return std::to_string(rows.vt == VT_I4 ? rows.lVal : rows.vt == VT_I8 ? static_cast<long>(rows.llVal) : -1) +
               " rows, " + amount(L"select Amount from T where ID = 1") + ", " +
               amount(L"select Amount from T where ID = 2");
    }

    com::ComPtr<IDispatch> connection_;
};

TEST_F(StorageMemory, ANumberIsStoredOrTheCallAnswersOutOfMemory) {
    com::ComPtr<kestrine::Database> database;
    ASSERT_EQ(com::CreateObject(database), S_OK);
    const com::Bstr table(L"T");
    const com::Bstr where(L"ID");
    bool outOfMemory = false;
    for (long budget = 0;; ++budget) {
        ASSERT_LT(budget, 5000) << "DBStorage never got through";
        // Each run stores an amount of its own: budget + 0.5.
        com::ComPtr<IDictionary> fields;
        ASSERT_EQ(kestrine::NewDictionary(fields), S_OK);
        ASSERT_EQ(fields->Add(com::Bstr(L"ID").Get(), com::Variant::FromLong(1)), S_OK);
        ASSERT_EQ(fields->Add(com::Bstr(L"Amount").Get(), Number(budget + 0.5)), S_OK);
        const std::string before = Table();
        com::ComPtr<IDispatch> result;
        failing_allocation::Arm(budget, true);
        const HRESULT hr = database->DBStorage(com::ObjectArgument(fields.Get()), table.Get(), where.Get(),
                                               VARIANT_FALSE, com::MissingArgument(),
                                               com::ObjectArgument(connection_.Get()), result.Put());
        failing_allocation::Disarm();
        SetErrorInfo(0, nullptr);
        result.Reset();
        const std::string after = Table();
        const std::string stored = "2 rows, " + std::to_string(budget) + ".5, 0.0";
        if (hr == S_OK) {
            EXPECT_EQ(after, stored) << "with allocation " << budget << " refused";
        } else {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << "with allocation " << budget << " refused";
            EXPECT_TRUE(after == before || after == stored) << "with allocation " << budget << " refused: " << after;
            outOfMemory = true;
        }
        if (failing_allocation::refused == 0) break;
    }
    EXPECT_TRUE(outOfMemory) << "no run answered E_OUTOFMEMORY";
}

}  // namespace

/*
 * Rewrites a statement in one pass over its characters. An identity query is replaced whole;
 * otherwise the scan copies string literals verbatim, requotes bracketed names and passes other
 * characters through one at a time.
 */
#include "SqlDialect.h"

#include <windows.h>

namespace testado {
namespace {

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(L" \t\r\n;");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::wstring ToSqlite(const std::wstring& sql) {
    // Only a whole statement matches, in any letter case: " SELECT @@Identity; " does, but two
    // spaces between the words do not.
    if (CompareStringOrdinal(Trimmed(sql).c_str(), -1, L"select @@identity", -1, TRUE) == CSTR_EQUAL)
        return L"select last_insert_rowid()";
    std::wstring out;
    for (size_t i = 0; i < sql.size(); ++i) {
        const wchar_t c = sql[i];
        if (c == L'\'') {  // a literal, with '' inside
            size_t end = i + 1;
            for (; end < sql.size(); ++end) {
                if (sql[end] != L'\'') continue;
                if (end + 1 < sql.size() && sql[end + 1] == L'\'') {
                    ++end;
                    continue;
                }
                break;
            }
            // An unclosed literal leaves end at sql.size(); append then stops at the text's end
            // and the outer loop finishes.
            out.append(sql, i, end - i + 1);
            i = end;
        } else if (c == L'[') {
            std::wstring name;
            size_t end = i + 1;
            for (; end < sql.size(); ++end) {
                if (sql[end] == L']') {
                    if (end + 1 < sql.size() && sql[end + 1] == L']') {
                        name += L']';
                        ++end;
                        continue;
                    }
                    break;
                }
                name += sql[end];
                // A back quote inside the name is doubled so that it cannot end the name: [a`b]
                // becomes `a``b`.
                if (sql[end] == L'`') name += L'`';
            }
            out += L'`' + name + L'`';
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace testado

/*
 * Turns table names, field names and values into text for a SQL statement. BracketedTableName
 * walks a dotted name once, keeping track of brackets, and each part either passes IsBracketedName
 * and stays or is wrapped by BracketedName. FieldLiteral takes the choice between quoted and bare
 * as a flag, the kind of answer IsQuotedFieldType gives for a type code. A bare value has no
 * quotes to contain it, so it must first pass IsBareLiteralText.
 */
#include "StorageSql.h"

#include "FormatRules.h"

#include <win/Text.h>

namespace kestrine::storage {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// "[" text "]" in which every "]" stands doubled.
bool IsBracketedName(std::wstring_view part) {
    // The length test comes first: front and back need a character, and size - 2 would wrap around
    // below two.
    if (part.size() < 2 || part.front() != L'[' || part.back() != L']') return false;
    const std::wstring_view inner = part.substr(1, part.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != L']') continue;
        // A "]" must be followed by its double: "[a]]b]" passes, while "[a]b]" fails because its
        // name would end after the a.
        if (i + 1 >= inner.size() || inner[i + 1] != L']') return false;
        ++i;
    }
    return true;
}

}  // namespace

std::wstring BracketedName(std::wstring_view name) { return L"[" + ReplaceAll(name, L"]", L"]]") + L"]"; }

std::wstring BracketedTableName(std::wstring_view table) {
    std::wstring result;
    size_t partStart = 0;
    bool inBracket = false;
    auto addPart = [&](size_t end) {
        const std::wstring_view part = table.substr(partStart, end - partStart);
        // Only the first part starts at 0, so every later one gets the full stop that the split
        // removed.
        if (partStart > 0) result += L'.';
        result += IsBracketedName(part) ? std::wstring(part) : BracketedName(part);
        partStart = end + 1;
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const wchar_t c = table[i];
        if (inBracket) {
            if (c == L']') {
                // A doubled "]" is part of the name, so both are passed over and the scan stays
                // inside the bracket: "[a.b].c" splits into "[a.b]" and "c", giving "[a.b].[c]".
                if (i + 1 < table.size() && table[i + 1] == L']')
                    ++i;
                else
                    inBracket = false;
            }
        } else if (c == L'[') {
            inBracket = true;
        } else if (c == L'.') {
            addPart(i);
        }
    }
    // The last part has no full stop to end it. A bracket left open runs to here too: "[a.b" is
    // one part and becomes "[[a.b]".
    addPart(table.size());
    return result;
}

bool IsQuotedFieldType(LONG adoType) {
    switch (adoType) {
        case 2:    // adSmallInt
        case 3:    // adInteger
        case 4:    // adSingle
        case 5:    // adDouble
        case 6:    // adCurrency
        case 11:   // adBoolean
        case 14:   // adDecimal
        case 16:   // adTinyInt
        case 17:   // adUnsignedTinyInt
        case 18:   // adUnsignedSmallInt
        case 19:   // adUnsignedInt
        case 20:   // adBigInt
        case 21:   // adUnsignedBigInt
        case 131:  // adNumeric
        case 139:  // adVarNumeric
            return false;
        default:
            return true;
    }
}

bool IsBareLiteralText(std::wstring_view text) {
    if (win::EqualIgnoringAsciiCase(text, L"true") || win::EqualIgnoringAsciiCase(text, L"false")) return true;
    size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            ++digits;
        } else if (text[i] == L'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass, but "-" and "." do
    // not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
        size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // Anything left over refuses the text: "1.2.3" stops at the second point.
    return i == text.size();
}

bool FieldLiteral(const VARIANT& value, bool quoted, std::wstring& literal) {
    if (quoted) {
        literal = SqlQuoted(ExactAnsiText(ValueText(value)), true);
        return true;
    }
    // A number the script holds as a number reaches the statement with a decimal point,
    // never the user's decimal comma.
    const std::wstring text = ExactAnsiText(InvariantValueText(value));
    // Empty text skips the test, as it stands for null. Text such as "12 OR 1=1" stops the scan at
    // the space and is refused, with `literal` left as it was.
    if (!text.empty() && !IsBareLiteralText(text)) return false;
    literal = SqlBare(text, true);
    return true;
}

}  // namespace kestrine::storage

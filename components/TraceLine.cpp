/*
 * Builds a trace line and its mailslot path from the arguments alone, keeping no state.
 * FormatTraceLine appends the parts that are present in a fixed order. MailslotPath checks area
 * and name before it joins anything and answers a refusal with an empty string, which the caller
 * must test for.
 */
#include "TraceLine.h"

#include <cstdio>

namespace kestrine {
namespace {

constexpr size_t kMachineStampWidth = 15;

bool HasDotDotComponent(std::string_view path) {
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        // Whole components are compared, so "a\..\b" is caught and "a..b" is not.
        if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The length test keeps out strings of different length that a linguistic comparison could
    // still call equal.
    return a.size() == b.size() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                                  b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

std::string FormatTraceLine(const TraceLineParts& parts) {
    std::string line;
    if (parts.machine) {
        line += *parts.machine;
        // The line holds just the name so far: 6 characters get 9 spaces, and a name of 15 or more
        // skips the subtraction, which would wrap around.
        if (line.size() < kMachineStampWidth) line.append(kMachineStampWidth - line.size(), ' ');
        line += ' ';
    }
    if (parts.time) {
        const SYSTEMTIME& t = *parts.time;
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %2d:%02d:%02d.%03d ", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond, t.wMilliseconds);
        line += stamp;
    }
    if (!parts.prefix.empty()) line.append("[").append(parts.prefix).append("] ");
    line.append(parts.message).append("\r\n");
    return line;
}

std::string MailslotPath(std::string_view area, std::string_view name, std::string_view computerName) {
    if (area.empty() || name.empty()) return {};
    const auto leaves = [](std::string_view part) {
        return part.find_first_of(":/") != std::string_view::npos || HasDotDotComponent(part);
    };
    if (area.find('\\') != std::string_view::npos || leaves(area) || leaves(name)) return {};
    std::string path = "\\\\";
    // Area "PC1" on computer "pc1" with the name "Log" gives "\\.\mailslot\Log"; on another
    // computer it gives "\\PC1\mailslot\Log".
    path += EqualIgnoringCase(area, computerName) ? std::string_view(".") : area;
    path.append("\\mailslot\\").append(name);
    return path;
}

}  // namespace kestrine

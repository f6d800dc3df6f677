// The text of a trace line and the mailslot it goes to, apart from the Trace object so
// that tables of cases can check them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrine {

struct TraceLineParts {
    std::optional<std::string> machine;  // the computer name, when the machine stamp is on
    std::optional<SYSTEMTIME> time;      // the local time, when the time stamp is on
    std::string_view prefix;             // written in brackets when not empty
    std::string_view message;
};

// Machine stamp (name padded to 15, a space), time stamp ("YYYY-MM-DD hh:mm:ss.mmm"
// with a space-padded hour, a space), "[prefix] ", the message, CR LF.
std::string FormatTraceLine(const TraceLineParts& parts);

// "\\<area>\mailslot\<name>", with this computer's name as area written ".", the same
// mailslot on the local machine. Empty (nothing is sent) when the area or the name is
// empty, or would lead out of the mailslot namespace: a ".." component, ":" or "/"
// anywhere, or a "\" in the area.
std::string MailslotPath(std::string_view area, std::string_view name, std::string_view computerName);

}  // namespace kestrine

// Every statement the stand-in runs, one line each, appended to the file named by the
// environment variable VLN_ADO_LOG (nothing when it is unset): the connection's number
// in this process, a tab, and the statement as the caller wrote it, in UTF-8.
#pragma once

#include <string>

namespace testado {

void LogStatement(int connection, const std::wstring& statement);

}  // namespace testado

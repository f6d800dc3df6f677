// kxCard's generated interface header. Its DisplayMessage carries the type library's
// default message ("") as a C++ default argument, a string literal for a BSTR; that is
// never written through, so the warning about it is quieted here only.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wwrite-strings"
#include "kxCard.h"
#pragma GCC diagnostic pop

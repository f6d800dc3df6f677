// The module's class table: every class that this build of the library serves, in the
// order in which registration and class lookup walk it.
#pragma once

#include <com/ClassFactory.h>

namespace kestrine {

extern const wchar_t kTypeLibraryId[];

com::ClassTable& Classes();

// "Kestrine.<Class>.1" for a class of the table, else null.
const wchar_t* VersionedProgId(REFCLSID clsid);

}  // namespace kestrine

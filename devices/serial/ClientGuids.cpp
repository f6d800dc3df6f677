// The GUIDs of the component library's interfaces and classes that Serial creates.
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "Kestrine.h"

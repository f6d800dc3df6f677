// The GUIDs of the component library's and the serial-port library's interfaces and
// classes that the drivers create.
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "Kestrine.h"
#include "kxComm.h"

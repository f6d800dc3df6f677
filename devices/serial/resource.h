// Resource ids of kxComm.dll (string table, language 0x409).
#pragma once

#define IDS_PROJNAME 100

// Resource ids of Kestrine.dll (string table, language 0x409).
#pragma once

#define IDS_PROJNAME 100
#define IDS_LIST_LOCKED 101
#define IDS_LIST_LOCKED_ADD_REMOVE 102
#define IDS_INDEX_OUT_OF_RANGE 103
#define IDS_NEGATIVE_INDEX 104
#define IDS_KEY_EXISTS 105
#define IDS_KEY_MISSING 106
#define IDS_UNRECOGNIZED_EXCEPTION 107

/*
 * Builds the lists of resources that a cluster resource must depend on, and checks a resource
 * against its own list. Two builders lay out a value list in a caller's buffer through BuildList
 * and ValueListWriter. VerifyRequiredDependencies gets such a list through the entry's
 * buildDependencies pointer, walks it entry by entry and looks up each class or type among the
 * resource's dependencies. Writer and walker must agree on the layout: a syntax DWORD, a length
 * DWORD, then the data padded to four bytes, with an end mark after the last entry.
 */
#include "DependencyLists.h"

#include "MonitorCallbacks.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace cluster {
namespace {

constexpr wchar_t kPrintSpoolerType[] = L"Print Spooler";
constexpr wchar_t kNetworkNameType[] = L"Network Name";

// Writes entries one after another and does not check bounds: BuildList makes sure beforehand that
// the buffer holds the whole list.
class ValueListWriter {
public:
    explicit ValueListWriter(unsigned char* out) : out_(out) {}

    void Dword(DWORD value) {
        memcpy(out_ + offset_, &value, sizeof value);
        offset_ += sizeof value;
    }
    void ResourceClass(DWORD resourceClass) {
        Dword(kSyntaxResourceClass);
        Dword(sizeof(DWORD));
        Dword(resourceClass);
    }
    // The name with its terminating zero, padded to a multiple of four bytes.
    void Name(const wchar_t* name) {
        // "Network Name" has 12 characters, so 13 with the zero and a length of 26 bytes. The
        // length is stored unpadded while the offset moves on by 28; the two bytes between stay
        // zero from BuildList's memset.
        const DWORD length = static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t));
        Dword(kSyntaxName);
        Dword(length);
        memcpy(out_ + offset_, name, length);
        offset_ += (length + 3) & ~DWORD{3};
    }

private:
    unsigned char* out_;
    DWORD offset_ = 0;
};

// Here characters includes the terminating zero. Both names come to 28 padded bytes, so each entry
// takes 8 + 28 = 36; the lists are then 36 + 4 = 40 and 12 + 36 + 4 = 52.
constexpr DWORD NameEntrySize(size_t characters) {
    return 8 + ((static_cast<DWORD>(characters * sizeof(wchar_t)) + 3) & ~DWORD{3});
}
constexpr DWORD kAgentListSize = NameEntrySize(sizeof kPrintSpoolerType / sizeof(wchar_t)) + 4;
constexpr DWORD kZtrListSize = 12 + NameEntrySize(sizeof kNetworkNameType / sizeof(wchar_t)) + 4;
static_assert(kAgentListSize == 40 && kZtrListSize == 52, "the lists' sizes are part of the interface");

// The needed size is set before anything else, so a caller learns it from a null buffer (success)
// and from one that is too small (ERROR_MORE_DATA, nothing written). What fill writes, plus the
// end mark, must add up to listSize.
template <class Fill>
DWORD BuildList(DWORD listSize, void* buffer, DWORD size, DWORD* bytesNeeded, Fill fill) {
    *bytesNeeded = listSize;
    if (buffer == nullptr) return ERROR_SUCCESS;
    if (size < listSize) return ERROR_MORE_DATA;
    memset(buffer, 0, listSize);
    ValueListWriter writer(static_cast<unsigned char*>(buffer));
    fill(writer);
    writer.Dword(kSyntaxEndMark);
    return ERROR_SUCCESS;
}

// Copies the bytes, so the offset need not be aligned for a DWORD. The caller checks that four
// bytes are there.
DWORD ReadDword(const std::vector<unsigned char>& list, size_t offset) {
    DWORD value;
    memcpy(&value, list.data() + offset, sizeof value);
    return value;
}

// Must be called right after the failed lookup, before another call changes the last error. A
// lookup that merely ran out of items, or set no error, becomes "dependency not found"; a real
// failure keeps its own code.
DWORD MissingError() {
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_ITEMS || error == ERROR_SUCCESS ? kErrorDependencyNotFound : error;
}

DWORD InvalidList(const ResourceEntry& entry) {
    Log(entry.monitorHandle, kLogError,
        L"VerifyRequiredDependencies: Invalid property list detected. Error: %1!u!.\n", DWORD{ERROR_INVALID_DATA});
    return ERROR_INVALID_DATA;
}

// Only the existence of the dependency matters, so the handle found is closed at once. The search
// includes indirect dependencies.
DWORD VerifyClass(const ResourceEntry& entry, DWORD resourceClass) {
    CLUS_RESOURCE_CLASS_INFO info{resourceClass, 0};
    HRESOURCE found = ResUtilGetResourceDependencyByClass(entry.cluster, entry.resource, &info, TRUE);
    if (found != nullptr) {
        CloseClusterResource(found);
        return ERROR_SUCCESS;
    }
    const DWORD error = MissingError();
    if (resourceClass == kResourceClassStorage) {
        Log(entry.monitorHandle, kLogError,
            L"VerifyRequiredDependencies: Missing storage resource dependency. Error: %1!u!.\n", error);
    } else {
        Log(entry.monitorHandle, kLogError,
            L"VerifyRequiredDependencies: Missing resource class dependency. Class: %1!u!. Error: %2!u!.\n",
            resourceClass, error);
    }
    return error;
}

DWORD VerifyType(const ResourceEntry& entry, const wchar_t* typeName) {
    HRESOURCE found = ResUtilGetResourceDependencyByName(entry.cluster, entry.resource, typeName, TRUE);
    if (found != nullptr) {
        CloseClusterResource(found);
        return ERROR_SUCCESS;
    }
    const DWORD error = MissingError();
    Log(entry.monitorHandle, kLogError,
        L"VerifyRequiredDependencies: Missing a required depencency on '%1!s!'. Error: %2!u!.\n", typeName, error);
    return error;
}

}  // namespace

DWORD BuildAgentDependencies(void* buffer, DWORD size, DWORD* bytesNeeded) {
    return BuildList(kAgentListSize, buffer, size, bytesNeeded,
                     [](ValueListWriter& list) { list.Name(kPrintSpoolerType); });
}

DWORD BuildZtrDependencies(void* buffer, DWORD size, DWORD* bytesNeeded) {
    return BuildList(kZtrListSize, buffer, size, bytesNeeded, [](ValueListWriter& list) {
        list.ResourceClass(kResourceClassStorage);
        list.Name(kNetworkNameType);
    });
}

// Asks for the size first and then for the list, so buildDependencies must be set. The walk ends
// with success at the end mark, or with the error of the first dependency that is missing; later
// entries are then not looked at.
DWORD VerifyRequiredDependencies(ResourceEntry& entry) {
    const wchar_t* const retrieveText =
        L"VerifyRequiredDependencies: Failed to retrieve list of required dependencies. Error: %1!u!.\n";
    DWORD size = 0;
    DWORD error = entry.buildDependencies(nullptr, 0, &size);
    if (error != ERROR_SUCCESS) {
        Log(entry.monitorHandle, kLogError, retrieveText, error);
        return error;
    }
    std::vector<unsigned char> list;
    try {
        list.resize(size);
    } catch (const std::bad_alloc&) {
        Log(entry.monitorHandle, kLogError, L"VerifyRequiredDependencies: Failed to allocate memory. Error: %1!u!.\n",
            DWORD{ERROR_OUTOFMEMORY});
        return ERROR_OUTOFMEMORY;
    }
    error = entry.buildDependencies(list.data(), size, &size);
    if (error != ERROR_SUCCESS) {
        Log(entry.monitorHandle, kLogError, retrieveText, error);
        return error;
    }

    size_t offset = 0;
    for (;;) {
        // A list that runs out without an end mark is invalid, not finished.
        if (offset + sizeof(DWORD) > list.size()) return InvalidList(entry);
        const DWORD syntax = ReadDword(list, offset);
        if (syntax == kSyntaxEndMark) return ERROR_SUCCESS;
        if (syntax == kSyntaxResourceClass) {
            if (offset + 12 > list.size()) return InvalidList(entry);
            // The class lies behind the syntax and length fields, 8 bytes into the 12-byte entry.
            error = VerifyClass(entry, ReadDword(list, offset + 8));
            offset += 12;
        } else if (syntax == kSyntaxName) {
            if (offset + 8 > list.size()) return InvalidList(entry);
            const DWORD length = ReadDword(list, offset + 4);
            // Rounds up as the writer does. In the 52-byte list the name entry starts at 12 with
            // length 26, so next is 12 + 8 + 28 = 48, where the end mark stands.
            const size_t next = offset + 8 + ((size_t{length} + 3) & ~size_t{3});
            const size_t characters = length / sizeof(wchar_t);
            // A length of 0 or 1 byte holds no whole character and is refused as well.
            if (next > list.size() || characters == 0) return InvalidList(entry);
            // The string adds a zero of its own, so the name ends properly even if the list's text
            // carries none.
            std::wstring name(characters, L'\0');
            memcpy(&name[0], list.data() + offset + 8, characters * sizeof(wchar_t));
            error = VerifyType(entry, name.c_str());
            offset = next;
        } else {
            Log(entry.monitorHandle, kLogError, L"VerifyRequiredDependencies: Invalid dependency type. Error: %1!u!.\n",
                kErrorDependencyNotFound);
            return kErrorDependencyNotFound;
        }
        if (error != ERROR_SUCCESS) return error;
    }
}

}  // namespace cluster

// Lays out spooler answers as Windows does: the fixed records first, then the strings and
// device modes they point to, all in the caller's buffer. A first pass without a buffer
// only measures.
#pragma once

#include "SpoolerState.h"

#include <cstring>

namespace standin {

class RecordPacker {
public:
    RecordPacker(BYTE* buffer, size_t fixedBytes) : buffer_(buffer), end_(fixedBytes) {}

    // A text into a record's member: as kept for a W record, narrowed with best fit for
    // an A record, as the spooler's A functions do.
    void Put(wchar_t*& member, const Text& text) {
        member = text ? static_cast<wchar_t*>(Place(text->c_str(), (text->size() + 1) * sizeof(wchar_t), 2)) : nullptr;
    }
    void Put(char*& member, const Text& text) {
        if (!text) {
            member = nullptr;
            return;
        }
        const std::string narrow = BestFit(*text);
        member = static_cast<char*>(Place(narrow.c_str(), narrow.size() + 1, 1));
    }
    void Put(DEVMODEW*& member, const std::vector<BYTE>& devMode) {
        member = devMode.empty() ? nullptr : static_cast<DEVMODEW*>(Place(devMode.data(), devMode.size(), 8));
    }
    void Put(DEVMODEA*& member, const std::vector<BYTE>& devMode) {
        const std::vector<BYTE> narrow = AnsiDevModeBytes(devMode);
        member = narrow.empty() ? nullptr : static_cast<DEVMODEA*>(Place(narrow.data(), narrow.size(), 8));
    }
    size_t End() const { return end_; }

private:
    void* Place(const void* data, size_t size, size_t alignment) {
        end_ = (end_ + alignment - 1) / alignment * alignment;
        const size_t at = end_;
        end_ += size;
        if (buffer_ == nullptr) return nullptr;
        std::memcpy(buffer_ + at, data, size);
        return buffer_ + at;
    }

    BYTE* buffer_;
    size_t end_;
};

// Packs count records of type Record with fill(packer, index, record) into the caller's
// buffer, the spooler's way: ERROR_INSUFFICIENT_BUFFER and the size when it is too small.
template <typename Record, typename Fill>
BOOL PackRecords(size_t count, BYTE* buffer, DWORD capacity, DWORD* needed, Fill&& fill) {
    const size_t fixedBytes = count * sizeof(Record);
    RecordPacker measure(nullptr, fixedBytes);
    for (size_t i = 0; i < count; ++i) {
        Record record{};
        fill(measure, i, record);
    }
    *needed = static_cast<DWORD>(measure.End());
    if (*needed == 0) return TRUE;
    if (buffer == nullptr || capacity < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    RecordPacker write(buffer, fixedBytes);
    for (size_t i = 0; i < count; ++i) {
        Record record{};
        fill(write, i, record);
        std::memcpy(buffer + i * sizeof(Record), &record, sizeof record);
    }
    return TRUE;
}

}  // namespace standin

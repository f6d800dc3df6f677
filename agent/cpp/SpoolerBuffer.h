// The spooler answers variable-length records into a caller's buffer: ask once for the
// size, allocate it, ask again. This holds the answer and does the asking.
#pragma once

#include "JniSupport.h"

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <new>
#include <optional>

namespace agent {

class SpoolerBuffer {
public:
    SpoolerBuffer() = default;
    SpoolerBuffer(std::unique_ptr<BYTE[]> bytes, DWORD size) : bytes_(std::move(bytes)), size_(size) {}

    // The first of count records of type T, or null when the answer is too short to
    // hold them.
    template <typename T>
    const T* Records(DWORD count = 1) const {
        if (count == 0 || !bytes_ || static_cast<unsigned long long>(count) * sizeof(T) > size_) return nullptr;
        return reinterpret_cast<const T*>(bytes_.get());
    }
    template <typename T>
    T* MutableRecord() {
        return const_cast<T*>(Records<T>(1));
    }
    BYTE* Bytes() { return bytes_.get(); }
    DWORD Size() const { return size_; }

private:
    std::unique_ptr<BYTE[]> bytes_;
    DWORD size_ = 0;
};

// Allocates size bytes or reports "Out of memory!".
std::unique_ptr<BYTE[]> AllocateSpoolerBytes(DWORD size);

// call(buffer, size, &needed) is one spooler call returning BOOL; failure(error) makes
// the native's message. A first answer of 0 bytes means there is nothing (an empty
// buffer comes back). When the first call fails with silentError, nothing comes back
// and nothing is reported.
template <typename Call, typename Failure>
std::optional<SpoolerBuffer> FetchFromSpooler(Call&& call, Failure&& failure, DWORD silentError = 0) {
    DWORD needed = 0;
    if (!call(nullptr, 0, &needed)) {
        const DWORD error = GetLastError();
        if (silentError != 0 && error == silentError) return std::nullopt;
        if (error != ERROR_INSUFFICIENT_BUFFER) throw failure(error);
    }
    if (needed == 0) return SpoolerBuffer();
    std::unique_ptr<BYTE[]> bytes = AllocateSpoolerBytes(needed);
    if (!call(bytes.get(), needed, &needed)) throw failure(GetLastError());
    return SpoolerBuffer(std::move(bytes), needed);
}

// The one record a spooler call answers, or the native's failure when the answer is
// too short to hold it.
template <typename T, typename Failure>
T* SingleRecord(SpoolerBuffer& buffer, Failure&& failure) {
    T* record = buffer.MutableRecord<T>();
    if (record == nullptr) throw failure(ERROR_INVALID_DATA);
    return record;
}

// A printer's level-2 record, in a buffer of its own, with its texts as the spooler
// holds them (the A call would hand over look-alikes of the characters the code page
// lacks).
template <typename Failure>
SpoolerBuffer FetchPrinterInfo(HANDLE printer, Failure&& failure) {
    std::optional<SpoolerBuffer> buffer = FetchFromSpooler(
        [&](BYTE* bytes, DWORD size, DWORD* needed) { return GetPrinterW(printer, 2, bytes, size, needed); }, failure);
    SingleRecord<PRINTER_INFO_2W>(*buffer, failure);
    return std::move(*buffer);
}

// The records an enumerating spooler call answers.
template <typename Record>
struct SpoolerList {
    SpoolerBuffer buffer;
    DWORD count = 0;
    const Record* begin() const { return buffer.Records<Record>(count); }
    const Record* end() const { return begin() + (begin() ? count : 0); }
};

// call(buffer, size, &needed, &count) is an enumerating spooler call returning BOOL.
template <typename Record, typename Call, typename Failure>
SpoolerList<Record> FetchList(Call&& call, Failure&& failure) {
    DWORD count = 0;
    std::optional<SpoolerBuffer> buffer = FetchFromSpooler(
        [&](BYTE* bytes, DWORD size, DWORD* needed) { return call(bytes, size, needed, &count); }, failure);
    if (buffer->Size() == 0) count = 0;  // nothing to list
    if (count != 0 && buffer->Records<Record>(count) == nullptr) throw failure(ERROR_INVALID_DATA);
    return {std::move(*buffer), count};
}

}  // namespace agent

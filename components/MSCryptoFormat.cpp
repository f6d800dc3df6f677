/*
 * Encrypts and decrypts whole strings and whole files over CryptInPlace. Each of the four entry
 * points first obtains a CipherKey, derived from the pass phrase or carried by the header, and
 * then passes the data through it chunk by chunk. The key handle holds the cipher's running state,
 * so chunks must go through in order and exactly the last one may be marked final. Failures leave
 * as MemberFailure exceptions, while handles and keys are released by their owners' destructors.
 * CipherTextBytes and AllocCipherText are inverses and must choose the same character form.
 */
#include "MSCryptoFormat.h"

#include "ByteText.h"

#include <win/Handle.h>

#include <cstring>

namespace kestrine {
namespace {

constexpr DWORD kStringChunk = 256;
constexpr DWORD kFileChunk = 1024;
constexpr size_t kLengthFieldSize = 4;

// Shifts put the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
std::string LengthField(DWORD length) {
    const char bytes[kLengthFieldSize] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                                          static_cast<char>((length >> 16) & 0xFF),
                                          static_cast<char>((length >> 24) & 0xFF)};
    // The count is passed because the field usually holds zero bytes, at which a plain C string
    // would end.
    return std::string(bytes, kLengthFieldSize);
}

// The caller must have four bytes ready. They are read as unsigned, because a signed 0x8C would
// widen to 0xFFFFFF8C and spoil the upper bytes.
DWORD ReadLengthField(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
           (static_cast<DWORD>(b[3]) << 24);
}

// A header shorter than it says it is.
[[noreturn]] void FailTruncatedHeader(const wchar_t* text) {
    // FailWithLastError takes its number from the thread's last error, so one is set here; the
    // text then shows 00000026.
    SetLastError(ERROR_HANDLE_EOF);
    FailWithLastError(text, E_FAIL);
}

// Checks an announced blob length before anything is allocated for it.
void CheckBlobLength(DWORD length, unsigned long long available) {
    // The fixed limit comes first and holds however large the input is: 16384 passes, 16385 does
    // not. The second test then ensures that the blob lies wholly within the bytes that remain.
    if (length > kMaxKeyBlobLength)
        throw MemberFailure{L"Out of memory or improperly formatted Ciphertext file!", E_OUTOFMEMORY};
    if (length > available) FailTruncatedHeader(L"Error %08x reading file header!");
}

CipherKey OpenForEncryption(const CipherSettings& settings, std::string_view passphrase) {
    return passphrase.empty() ? CipherKey::NewSessionKey(settings) : CipherKey::FromPassphrase(settings, passphrase);
}

// Must test the pass phrase just as OpenForEncryption does. Nothing in the output tells the two
// forms apart, so decryption has to be called with the same choice.
std::string Header(const CipherKey& key, std::string_view passphrase) {
    return passphrase.empty() ? LengthField(static_cast<DWORD>(key.Blob().size())) + key.Blob() : std::string();
}

// The chunk loop of both directions. Encryption ends with a chunk that is shorter than
// a whole one (possibly empty, which gives a block cipher's padding block); decryption
// ends with the chunk that reaches the end of the cipher text, so that the padding
// block is always inside the final chunk.
std::string CryptChunks(const CipherKey& key, bool encrypt, std::string_view in, DWORD blockSize) {
    const DWORD chunk = ChunkSize(kStringChunk, blockSize);
    std::string buffer(chunk + blockSize, '\0');
    std::string out;
    // Padding adds at most one block, so the output fits without growing again.
    out.reserve(in.size() + blockSize);
    for (size_t offset = 0;;) {
        // With 8-byte blocks, 256 bytes of plain text take a full chunk and then an empty final
        // one, giving 264 bytes. Decrypting those takes 256 bytes and then a final 8.
        const bool final = encrypt ? offset + chunk > in.size() : offset + chunk >= in.size();
        const size_t take = final ? in.size() - offset : chunk;
        // The cipher overwrites its buffer, so each chunk is copied out of the caller's read-only
        // view.
        std::memcpy(buffer.data(), in.data() + offset, take);
        const DWORD length = CryptInPlace(key, encrypt, final, buffer, static_cast<DWORD>(take), blockSize);
        out.append(buffer.data(), length);
        // Advances by the input taken, not by the output length, which differs in a padded final
        // chunk.
        offset += take;
        if (final) return out;
    }
}

win::UniqueHandle OpenSource(const std::string& path, const wchar_t* failure) {
    win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw MemberFailure{failure, E_FAIL};
    return file;
}

// CREATE_ALWAYS empties an existing file, and the zero share mode keeps others from opening it
// until the handle closes.
win::UniqueHandle CreateTarget(const std::string& path, const wchar_t* failure) {
    win::UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw MemberFailure{failure, E_FAIL};
    return file;
}

// Reads up to `length` bytes; false when the read failed.
bool ReadSome(HANDLE file, std::string& buffer, DWORD length, DWORD& read) {
    read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so true with `read` at 0 means the
    // end and not an error. The buffer must already hold `length` bytes, as it is not resized
    // here.
    return ReadFile(file, buffer.data(), length, &read, nullptr) != FALSE;
}

// A write that stores fewer bytes than asked counts as a failure too.
bool WriteAll(HANDLE file, const char* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

// A failed query answers false, which selects the form where byte and character numbers are equal.
bool CipherTextThroughAnsiCodePage() {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && CipherTextThroughCodePage(info);
}

}  // namespace

bool CipherTextThroughCodePage(const CPINFO& codePage) { return codePage.MaxCharSize == 1; }

std::optional<std::string> CipherTextBytes(std::wstring_view text) {
    // Each character is the one the code page gives its byte: one it has no byte for is
    // not cipher text (a look-alike byte would decrypt to other text).
    if (CipherTextThroughAnsiCodePage()) return ToAnsiExact(text);
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // One character above U+00FF refuses the whole text: U+00E9 becomes byte E9, but U+20AC
        // has no byte here.
        if (text[i] > 0xFF) return std::nullopt;
        bytes[i] = static_cast<char>(text[i]);
    }
    return bytes;
}

BSTR AllocCipherText(std::string_view bytes) {
    if (CipherTextThroughAnsiCodePage()) return AllocBytesBstr(bytes);
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(bytes.size()));
    if (!text) return nullptr;
    // The cast to unsigned char matters where char is signed: byte E9 would otherwise become
    // U+FFE9, which CipherTextBytes refuses.
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<unsigned char>(bytes[i]);
    return text;
}

std::string EncryptString(const CipherSettings& settings, std::string_view plain, std::string_view passphrase) {
    const CipherKey key = OpenForEncryption(settings, passphrase);
    // With a pass phrase and 8-byte blocks, 10 bytes of plain text give 16 bytes. Without one, the
    // 4-byte length and the blob come before those 16.
    return Header(key, passphrase) + CryptChunks(key, true, plain, settings.blockSize);
}

std::string DecryptString(const CipherSettings& settings, std::string_view encrypted, std::string_view passphrase) {
    if (!passphrase.empty())
        return CryptChunks(CipherKey::FromPassphrase(settings, passphrase), false, encrypted, settings.blockSize);
    if (encrypted.size() < kLengthFieldSize) FailTruncatedHeader(L"Error %08x reading file header!");
    const DWORD blobLength = ReadLengthField(encrypted.data());
    CheckBlobLength(blobLength, encrypted.size() - kLengthFieldSize);
    // CheckBlobLength has shown that the length field and blob fit in the text, so neither substr
    // below can start past its end or cut the blob short.
    const CipherKey key = CipherKey::ImportSessionKey(settings, encrypted.substr(kLengthFieldSize, blobLength));
    return CryptChunks(key, false, encrypted.substr(kLengthFieldSize + blobLength), settings.blockSize);
}

void EncryptFileContents(const CipherSettings& settings, const std::string& source, const std::string& target,
                         std::string_view passphrase) {
    const win::UniqueHandle in = OpenSource(source, L"Error opening Plaintext file!");
    // The source is opened first, so a missing one leaves an existing target untouched. Its handle
    // shares reading only, so naming the same file as target fails here before the file is
    // emptied.
    const win::UniqueHandle out = CreateTarget(target, L"Error opening Ciphertext file!");
    const CipherKey key = OpenForEncryption(settings, passphrase);
    if (passphrase.empty()) {
        const std::string length = LengthField(static_cast<DWORD>(key.Blob().size()));
        if (!WriteAll(out.Get(), length.data(), static_cast<DWORD>(length.size())))
            FailWithLastError(L"Error %08x writing header!", E_FAIL);
        if (!WriteAll(out.Get(), key.Blob().data(), static_cast<DWORD>(key.Blob().size())))
            throw MemberFailure{L"Error writing header!", E_FAIL};
    }
    const DWORD chunk = ChunkSize(kFileChunk, settings.blockSize);
    std::string buffer(chunk + settings.blockSize, '\0');
    for (bool final = false; !final;) {
        DWORD read = 0;
        if (!ReadSome(in.Get(), buffer, chunk, read)) FailWithLastError(L"Error %08x reading Plaintext file!", E_FAIL);
        // A full read never ends the loop, even at the end of the file. A 2048-byte source gives
        // two full chunks and then an empty final one, which 8-byte blocks turn into a padding
        // block.
        final = read < chunk;
        const DWORD length = CryptInPlace(key, true, final, buffer, read, settings.blockSize);
        if (!WriteAll(out.Get(), buffer.data(), length)) FailWithLastError(L"Error %08x writing Ciphertext file!", E_FAIL);
    }
}

void DecryptFileContents(const CipherSettings& settings, const std::string& source, const std::string& target,
                         std::string_view passphrase) {
    const win::UniqueHandle in = OpenSource(source, L"Error opening Ciphertext file!");
    const win::UniqueHandle out = CreateTarget(target, L"Error opening Plaintext file!");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.Get(), &size)) FailWithLastError(L"Error %08x reading Ciphertext file!", E_FAIL);
    // Counts the bytes not yet read, header included, so that the loop below can recognise the
    // last chunk without reading past it.
    unsigned long long left = static_cast<unsigned long long>(size.QuadPart);

    std::string buffer(kLengthFieldSize, '\0');
    // Reading the header also moves the file position, so the loop starts at the first byte of
    // cipher text. With a pass phrase nothing is read and `left` stays the whole size.
    CipherKey key = [&] {
        if (!passphrase.empty()) return CipherKey::FromPassphrase(settings, passphrase);
        DWORD read = 0;
        if (!ReadSome(in.Get(), buffer, kLengthFieldSize, read) || read != kLengthFieldSize)
            throw MemberFailure{L"Error reading file header!", E_FAIL};
        const DWORD blobLength = ReadLengthField(buffer.data());
        left -= kLengthFieldSize;
        CheckBlobLength(blobLength, left);
        // Resized only after the length check, so a damaged header cannot ask for a huge buffer.
        buffer.resize(blobLength);
        if (!ReadSome(in.Get(), buffer, blobLength, read)) FailWithLastError(L"Error %08x reading file header!", E_FAIL);
        if (read != blobLength) FailTruncatedHeader(L"Error %08x reading file header!");
        left -= blobLength;
        return CipherKey::ImportSessionKey(settings, buffer);
    }();

    const DWORD chunk = ChunkSize(kFileChunk, settings.blockSize);
    // Replaces the header bytes. No spare block is needed, since decryption does not lengthen the
    // data.
    buffer.assign(chunk, '\0');
    for (bool final = false; !final;) {
        DWORD read = 0;
        if (!ReadSome(in.Get(), buffer, chunk, read)) FailWithLastError(L"Error %08x reading Ciphertext file!", E_FAIL);
        // Limited to `left` because the count is unsigned and would wrap below zero.
        left -= read < left ? read : left;
        // The chunk that reaches the end of the file holds the padding block.
        final = read < chunk || left == 0;
        // With 8-byte blocks and a pass phrase, a 1032-byte file is read as 1024 bytes with 8
        // left, then as a final 8. An empty file gives a final chunk of 0 bytes, which
        // CryptInPlace refuses for a block cipher.
        const DWORD length = CryptInPlace(key, false, final, buffer, read, settings.blockSize);
        if (!WriteAll(out.Get(), buffer.data(), length)) FailWithLastError(L"Error %08x writing Plaintext file!", E_FAIL);
    }
}

}  // namespace kestrine

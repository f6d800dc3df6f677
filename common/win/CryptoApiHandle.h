// Owners for CryptoAPI contexts, keys and hashes, on the pattern of Handle.h.
#pragma once

#include "Handle.h"

#include <windows.h>
#include <wincrypt.h>

namespace win {

// Tells UniqueResource how CryptoAPI contexts, keys and hashes are held: 0 means none, and the
// result of closing is ignored.
struct CryptContextTraits {
    using Type = HCRYPTPROV;
    static Type Empty() { return 0; }
    static bool IsValid(Type p) { return p != 0; }
    static void Close(Type p) { CryptReleaseContext(p, 0); }
};

// A key belongs to a context and must be destroyed before it, so declare its owner after the
// context's: destruction runs in reverse order.
struct CryptKeyTraits {
    using Type = HCRYPTKEY;
    static Type Empty() { return 0; }
    static bool IsValid(Type k) { return k != 0; }
    static void Close(Type k) { CryptDestroyKey(k); }
};

struct CryptHashTraits {
    using Type = HCRYPTHASH;
    static Type Empty() { return 0; }
    static bool IsValid(Type h) { return h != 0; }
    static void Close(Type h) { CryptDestroyHash(h); }
};

using UniqueCryptContext = UniqueResource<CryptContextTraits>;
using UniqueCryptKey = UniqueResource<CryptKeyTraits>;
using UniqueCryptHash = UniqueResource<CryptHashTraits>;

}  // namespace win

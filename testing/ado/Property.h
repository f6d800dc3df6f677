// The stand-in's plain properties: a copy out, a value in.
#pragma once

#include <windows.h>

namespace testado {

template <class T>
HRESULT GetProperty(const T& field, T* value) {
    if (!value) return E_POINTER;
    *value = field;
    return S_OK;
}

template <class T>
HRESULT PutProperty(T& field, T value) {
    field = value;
    return S_OK;
}

}  // namespace testado

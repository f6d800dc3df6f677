// The members of the library's classes that scripts call in loops, reached by late-bound
// calls without the type library (see com/FastDispatch.h). Each entry repeats the
// member's type-library description; a list that does not match it is not used.
#include "Dictionary.h"
#include "List.h"
#include "Trace.h"

#include <com/FastDispatch.h>

namespace kestrine {
namespace {

using com::FastArguments;
using com::kNotFast;

// A plain cast without QueryInterface or a new reference. It is valid only when `self` really is
// that interface of the object, which is why each table below belongs to the one class whose
// interface its functions name.
template <class Interface>
Interface* As(IDispatch* self) {
    return static_cast<Interface*>(self);
}

// Overwrites the result without clearing it, as the two helpers below do, so it must not hold
// anything that needs releasing.
void StoreLong(VARIANT* result, LONG value) {
    result->vt = VT_I4;
    result->lVal = value;
}

void StoreBool(VARIANT* result, VARIANT_BOOL value) {
    result->vt = VT_BOOL;
    result->boolVal = value;
}

// Takes no reference of its own: the one that the getter handed out passes to the result, and
// whoever clears the VARIANT releases it. After a failure the pointer can be null, which
// VariantClear accepts.
template <class Object>
void StoreObject(VARIANT* result, Object* value) {
    result->vt = VT_DISPATCH;
    result->pdispVal = value;
}

// The pattern for the wrappers with a typed argument: when the argument cannot be read as that
// type, kNotFast is returned before the object is touched, so the call has had no effect yet.
// Otherwise the member's own HRESULT is passed on.
HRESULT DictionaryGetItem(IDispatch* self, const FastArguments& a, VARIANT* result) {
    BSTR key = nullptr;
    return a.String(0, &key) ? As<IDictionary>(self)->get_Item(key, result) : kNotFast;
}

// Arguments are numbered as the table declares them, the key as 0 and the new value as 1, although
// DISPPARAMS stores them last to first.
HRESULT DictionaryPutItem(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR key = nullptr;
    return a.String(0, &key) ? As<IDictionary>(self)->put_Item(key, a.Value(1)) : kNotFast;
}

HRESULT DictionaryPutRefItem(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR key = nullptr;
    return a.String(0, &key) ? As<IDictionary>(self)->putref_Item(key, a.Value(1)) : kNotFast;
}

// Serves both collections, since their get_Count has the same form. The result is stored even on
// failure, with the 0 set beforehand unless the getter changed it.
template <class Collection>
HRESULT Count(IDispatch* self, const FastArguments&, VARIANT* result) {
    LONG count = 0;
    const HRESULT hr = As<Collection>(self)->get_Count(&count);
    StoreLong(result, count);
    return hr;
}

HRESULT DictionaryAdd(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR key = nullptr;
    return a.String(0, &key) ? As<IDictionary>(self)->Add(key, a.Value(1)) : kNotFast;
}

HRESULT DictionaryRemove(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR key = nullptr;
    return a.String(0, &key) ? As<IDictionary>(self)->Remove(key) : kNotFast;
}

HRESULT DictionaryExists(IDispatch* self, const FastArguments& a, VARIANT* result) {
    BSTR key = nullptr;
    if (!a.String(0, &key)) return kNotFast;
    VARIANT_BOOL exists = VARIANT_FALSE;
    const HRESULT hr = As<IDictionary>(self)->get_Exists(key, &exists);
    StoreBool(result, exists);
    return hr;
}

// The list comes back as a typed interface pointer and is stored as VT_DISPATCH, matching the
// table's result type.
HRESULT DictionaryKeys(IDispatch* self, const FastArguments&, VARIANT* result) {
    IList* keys = nullptr;
    const HRESULT hr = As<IDictionary>(self)->get_Keys(&keys);
    StoreObject(result, keys);
    return hr;
}

HRESULT DictionaryItems(IDispatch* self, const FastArguments&, VARIANT* result) {
    IList* items = nullptr;
    const HRESULT hr = As<IDictionary>(self)->get_Items(&items);
    StoreObject(result, items);
    return hr;
}

HRESULT DictionaryIndexOf(IDispatch* self, const FastArguments& a, VARIANT* result) {
    BSTR key = nullptr;
    if (!a.String(0, &key)) return kNotFast;
    LONG index = 0;
    const HRESULT hr = As<IDictionary>(self)->get_IndexOf(key, &index);
    StoreLong(result, index);
    return hr;
}

HRESULT ListGetItem(IDispatch* self, const FastArguments& a, VARIANT* result) {
    LONG index = 0;
    return a.Long(0, &index) ? As<IList>(self)->get_Item(index, result) : kNotFast;
}

HRESULT ListPutItem(IDispatch* self, const FastArguments& a, VARIANT*) {
    LONG index = 0;
    return a.Long(0, &index) ? As<IList>(self)->put_Item(index, a.Value(1)) : kNotFast;
}

HRESULT ListPutRefItem(IDispatch* self, const FastArguments& a, VARIANT*) {
    LONG index = 0;
    return a.Long(0, &index) ? As<IList>(self)->putref_Item(index, a.Value(1)) : kNotFast;
}

// Has no kNotFast path, because the item is a VARIANT and needs no conversion. The result is the
// position that Add reports.
HRESULT ListAdd(IDispatch* self, const FastArguments& a, VARIANT* result) {
    LONG position = 0;
    const HRESULT hr = As<IList>(self)->Add(a.Value(0), &position);
    StoreLong(result, position);
    return hr;
}

HRESULT ListRemove(IDispatch* self, const FastArguments& a, VARIANT*) {
    LONG index = 0;
    return a.Long(0, &index) ? As<IList>(self)->Remove(index) : kNotFast;
}

HRESULT TracePutValue(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR message = nullptr;
    return a.String(0, &message) ? As<ITrace>(self)->put_Value(message) : kNotFast;
}

HRESULT TraceWrite(IDispatch* self, const FastArguments& a, VARIANT*) {
    BSTR message = nullptr;
    return a.String(0, &message) ? As<ITrace>(self)->Write(message) : kNotFast;
}

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kPutRef = DISPATCH_PROPERTYPUTREF;
constexpr WORD kMethod = DISPATCH_METHOD;

// Each row gives the dispatch id, the kind of call, the number of arguments, their types, the
// result type and the function. The default member has three rows with the same id, told apart by
// the kind of call. A property put counts its new value as the last argument, hence 2 for a key
// and a value. When a member's id or signature changes in the type library, its row must change
// with it.
const com::FastMember kDictionaryCalls[] = {
    {DISPID_VALUE, kGet, 1, {VT_BSTR}, VT_VARIANT, &DictionaryGetItem},
    {DISPID_VALUE, kPut, 2, {VT_BSTR, VT_VARIANT}, VT_EMPTY, &DictionaryPutItem},
    {DISPID_VALUE, kPutRef, 2, {VT_BSTR, VT_VARIANT}, VT_EMPTY, &DictionaryPutRefItem},
    {1, kGet, 0, {}, VT_I4, &Count<IDictionary>},
    {2, kMethod, 2, {VT_BSTR, VT_VARIANT}, VT_EMPTY, &DictionaryAdd},
    {3, kMethod, 1, {VT_BSTR}, VT_EMPTY, &DictionaryRemove},
    {5, kGet, 1, {VT_BSTR}, VT_BOOL, &DictionaryExists},
    {6, kGet, 0, {}, VT_DISPATCH, &DictionaryKeys},
    {7, kGet, 0, {}, VT_DISPATCH, &DictionaryItems},
    {9, kGet, 1, {VT_BSTR}, VT_I4, &DictionaryIndexOf},
};

// Same layout as the dictionary's table, but items are selected by a VT_I4 index instead of a
// string key.
const com::FastMember kListCalls[] = {
    {DISPID_VALUE, kGet, 1, {VT_I4}, VT_VARIANT, &ListGetItem},
    {DISPID_VALUE, kPut, 2, {VT_I4, VT_VARIANT}, VT_EMPTY, &ListPutItem},
    {DISPID_VALUE, kPutRef, 2, {VT_I4, VT_VARIANT}, VT_EMPTY, &ListPutRefItem},
    {1, kGet, 0, {}, VT_I4, &Count<IList>},
    {2, kMethod, 1, {VT_VARIANT}, VT_I4, &ListAdd},
    {3, kMethod, 1, {VT_I4}, VT_EMPTY, &ListRemove},
};

// The value property takes no index, so its put has the message as its only argument.
const com::FastMember kTraceCalls[] = {
    {DISPID_VALUE, kPut, 1, {VT_BSTR}, VT_EMPTY, &TracePutValue},
    {1, kMethod, 1, {VT_BSTR}, VT_EMPTY, &TraceWrite},
};

}  // namespace

// The tables are constants with static lifetime, so they outlast every object that uses them.
com::FastMembers Dictionary::FastCalls() { return com::ListOf(kDictionaryCalls); }
com::FastMembers List::FastCalls() { return com::ListOf(kListCalls); }
com::FastMembers Trace::FastCalls() { return com::ListOf(kTraceCalls); }

}  // namespace kestrine

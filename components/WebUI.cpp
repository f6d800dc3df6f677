/*
 * Holds the form object that pages use and copies request fields or the current row of a recordset
 * into a new Dictionary. R2D recognises its source by the interfaces it answers, reads the
 * selection argument, and passes both to CopyCollection or CopyRecord, which ask TargetName
 * whether and under which name to store each field. Request collections are copied as far as
 * possible, while a recordset error fails the whole call. The delimiter splits a selection text
 * and is passed on to the form.
 */
#include "WebUI.h"

#include "Ado.h"
#include "Arguments.h"
#include "DictionaryAccess.h"
#include "FormatRules.h"
#include "WebForm.h"

#include <com/Bstr.h>
#include <com/LateBound.h>
#include <com/Object.h>
#include <com/Variant.h>

namespace kestrine {
namespace {

// The ASP interfaces a request object and its collections answer.
const IID IID_AspRequest = {0xD97A6DA0, 0xA861, 0x11CF, {0x93, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
const IID IID_AspRequestDictionary = {0xD97A6DA0, 0xA85F, 0x11DF, {0x83, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
// An item that answers this interface can hold several values for one field, and CopyCollection
// sends it through ValuesOf.
const IID IID_AspStringList = {0xD97A6DA0, 0xA85D, 0x11CF, {0x83, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};

// The name a source field is stored under, or false when selective mode leaves it out.
bool TargetName(IDictionary* selective, LONG selectiveCount, const std::wstring& name, std::wstring& target) {
    // An empty selection means no filter: every field keeps its own name. Otherwise the key is the
    // source name and the item the new one, so an entry "uid" with item "UserId" stores field uid
    // as UserId, and fields not listed are left out.
    if (selectiveCount == 0) {
        target = name;
        return true;
    }
    if (!Exists(selective, name)) return false;
    com::Variant renamed;
    if (FAILED(ItemOf(selective, name, renamed))) return false;
    target = ValueText(renamed);
    return true;
}

// The values of a field sent several times: fewer than two as text, more as a
// Dictionary named after the field with each value as key and item. A value sent twice
// is kept once.
HRESULT ValuesOf(IDispatch* list, const std::wstring& name, com::Variant& value) {
    LONG count = 0;
    HRESULT hr = com::GetLong(list, L"Count", &count);
    if (FAILED(hr)) return hr;
    // No value gives an empty string and one value its text, so a field sent once reads as plain
    // text, not as a Dictionary.
    if (count < 2) {
        com::Variant single;
        if (count == 1) hr = com::GetProperty(list, L"Item", &single, com::Variant::FromLong(1));
        value = com::Variant::FromString(count == 1 ? ValueText(single) : std::wstring());
        return hr;
    }
    com::ComPtr<IDictionary> nested;
    hr = NewDictionary(nested);
    if (SUCCEEDED(hr)) hr = nested->put_Name(com::Bstr(name).Get());
    // The list counts from 1, and the first failure ends the loop. The values a, b, a give two
    // entries, a and b, because the test before Add passes over the repeated one.
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        com::Variant item;
        hr = com::GetProperty(list, L"Item", &item, com::Variant::FromLong(i));
        const std::wstring text = ValueText(item);
        if (SUCCEEDED(hr) && !Exists(nested.Get(), text)) hr = nested->Add(com::Bstr(text).Get(), com::Variant::FromString(text));
    }
    if (FAILED(hr)) return hr;
    value = com::ObjectArgument(nested.Get());
    return S_OK;
}

// Copies one request collection. A field that cannot be stored (a key that an earlier
// collection stored already) is skipped; the copy goes on with the next one.
void CopyCollection(IDispatch* collection, IDictionary* selective, LONG selectiveCount, IDictionary* result) {
    // Answers nothing to the caller: a collection whose Count cannot be read adds no entries, and
    // `result` keeps what it had.
    LONG count = 0;
    if (FAILED(com::GetLong(collection, L"Count", &count))) return;
    for (LONG i = 1; i <= count; ++i) {
        com::Variant key;
        com::Variant item;
        if (FAILED(com::GetProperty(collection, L"Key", &key, com::Variant::FromLong(i))) ||
            FAILED(com::GetProperty(collection, L"Item", &item, com::Variant::FromLong(i))))
            continue;
        const std::wstring name = ValueText(key);
        std::wstring target;
        if (!TargetName(selective, selectiveCount, name, target)) continue;
        com::Variant value;
        const com::ComPtr<IDispatch> list = com::DispatchAnswering(com::DispatchIn(item).Get(), IID_AspStringList);
        if (list) {
            if (FAILED(ValuesOf(list.Get(), name, value))) continue;
        } else {
            value = com::Variant::FromString(ValueText(item));
        }
        // The first value stored under a name stays. This also settles two source fields that the
        // selection renames to the same target.
        if (Exists(result, target)) continue;
        result->Add(com::Bstr(target).Get(), value);
    }
    // Skipped fields can leave error info on the thread. It is cleared so that a caller does not
    // find an error belonging to a field that was passed over on purpose.
    SetErrorInfo(0, nullptr);
}

}  // namespace

// The form is kept only once it exists and has taken the delimiter, so a failed construction
// leaves form_ empty.
HRESULT WebUI::FinalConstruct() {
    com::ComPtr<WebForm> form;
    HRESULT hr = com::CreateObject(form);
    if (SUCCEEDED(hr)) hr = form->put_FieldDelimiter(com::Bstr(delimiter_).Get());
    if (SUCCEEDED(hr)) form_ = com::ComPtr<IWebForm>(form->Exposed());
    return hr;
}

void WebUI::FinalRelease() {
    form_.Reset();
    KestrineObject::FinalRelease();
}

// Answers E_POINTER also while there is no form, as after put_Form with null; no replacement is
// created here.
STDMETHODIMP WebUI::get_Form(IWebForm** form) {
    if (!form || !form_) return E_POINTER;
    return form_.CopyTo(form);
}

// An assigned form keeps its own delimiter until put_FieldDelimiter is next called on this object.
STDMETHODIMP WebUI::put_Form(IWebForm* form) {
    form_ = com::ComPtr<IWebForm>(form);
    return S_OK;
}

STDMETHODIMP WebUI::get_FieldDelimiter(BSTR* delimiter) {
    if (!delimiter) return E_POINTER;
    *delimiter = SysAllocStringLen(delimiter_.data(), static_cast<UINT>(delimiter_.size()));
    return *delimiter ? S_OK : E_OUTOFMEMORY;
}

// Null or empty restores the semicolon. The new delimiter is in force here even if the form then
// refuses it and its failure is returned.
STDMETHODIMP WebUI::put_FieldDelimiter(BSTR delimiter) {
    delimiter_ = SysStringLen(delimiter) > 0 ? std::wstring(com::View(delimiter)) : L";";
    return form_ ? form_->put_FieldDelimiter(com::Bstr(delimiter_).Get()) : S_OK;
}

HRESULT WebUI::CopyRecord(IDispatch* recordset, IDictionary* selective, IDictionary* result) {
    LONG selectiveCount = 0;
    selective->get_Count(&selectiveCount);
    bool beforeFirst = false;
    bool afterLast = false;
    // BOF or EOF means there is no current row, and ADO fails a read of Value then.
    HRESULT hr = com::GetBool(recordset, L"BOF", &beforeFirst);
    if (SUCCEEDED(hr)) hr = com::GetBool(recordset, L"EOF", &afterLast);
    if (SUCCEEDED(hr)) {
        hr = ado::ForEachField(recordset, [&](IDispatch* field) {
            com::Variant name;
            com::Variant value;
            HRESULT read = com::GetProperty(field, L"Name", &name);
            // Without a current row the value stays Empty but the name is still stored, so an
            // empty recordset gives a Dictionary with all the selected field names, which suits a
            // form for a new record.
            if (SUCCEEDED(read) && !beforeFirst && !afterLast) read = com::GetProperty(field, L"Value", &value);
            std::wstring target;
            // There is no test for an existing name here, unlike in CopyCollection: whatever Add
            // answers becomes the result for this field.
            if (SUCCEEDED(read) && TargetName(selective, selectiveCount, ValueText(name), target))
                read = result->Add(com::Bstr(target).Get(), value);
            return read;
        });
    }
    return FAILED(hr) ? Error(L"Error processing Recordset data!", hr) : S_OK;
}

STDMETHODIMP WebUI::R2D(IDispatch* source, VARIANT selectiveFields, IDictionary** dictionary) {
    if (!dictionary) return E_POINTER;
    *dictionary = nullptr;
    return Trapped([&]() -> HRESULT {
        // The source is asked for all three interfaces up front, so an unsuitable object is
        // refused before any Dictionary is created.
        const com::ComPtr<IDispatch> request = com::DispatchAnswering(source, IID_AspRequest);
        const com::ComPtr<IDispatch> collection = com::DispatchAnswering(source, IID_AspRequestDictionary);
        const com::ComPtr<IDispatch> recordset = com::DispatchAnswering(source, ado::IID_Recordset);
        if (!request && !collection && !recordset)
            return Error(L"Parameter must be an ADO Recordset or an ASP Request object.", E_INVALIDARG);

        com::ComPtr<IDictionary> selective = DictionaryIn(selectiveFields);
        HRESULT hr = S_OK;
        // An omitted selection becomes an empty Dictionary, which gives a count of 0 and so copies
        // every field. A text is split at this object's delimiter, not at the form's.
        if (!selective) {
            const VARIANT& value = Dereferenced(selectiveFields);
            std::wstring text;
            if (IsMissingOrEmpty(value))
                hr = NewDictionary(selective);
            else if (TryValueText(value, text))
                hr = DictionaryFromText(text, selective, delimiter_);
            else
                return Error(L"SelectiveFields parameter can be a Dictionary object or a string of name=value pairs.",
                             E_INVALIDARG);
        }
        LONG selectiveCount = 0;
        if (SUCCEEDED(hr)) hr = selective->get_Count(&selectiveCount);
        com::ComPtr<IDictionary> result;
        if (SUCCEEDED(hr)) hr = NewDictionary(result);
        if (FAILED(hr)) return hr;

        if (collection) CopyCollection(collection.Get(), selective.Get(), selectiveCount, result.Get());
        if (request) {
            // The order decides which value wins: with id=5 in the query string and id=7 in the
            // form, the result holds 5. A part that cannot be read is passed over.
            for (const wchar_t* name : {L"QueryString", L"Form"}) {
                com::ComPtr<IDispatch> part;
                if (SUCCEEDED(com::GetObjectProperty(request.Get(), name, part)))
                    CopyCollection(part.Get(), selective.Get(), selectiveCount, result.Get());
            }
        }
        if (recordset) {
            hr = CopyRecord(recordset.Get(), selective.Get(), result.Get());
            if (FAILED(hr)) return hr;
        }
        // The caller's pointer is set only here, so every failure above leaves it null and no
        // half-filled Dictionary gets out.
        return result.CopyTo(dictionary);
    });
}

}  // namespace kestrine

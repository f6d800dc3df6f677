#include "CollectionXml.h"

#include "Dictionary.h"
#include "List.h"
#include "Nesting.h"
#include "XmlParser.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

namespace kestrine {
namespace {

using namespace xercesc;

static_assert(sizeof(XMLCh) == sizeof(wchar_t), "the parser's characters are UTF-16 like a BSTR's");

// Enough for hand-written documents that use a few entities; a document that expands
// entities into entities (the "billion laughs") reaches it at once.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

const wchar_t kParseFailed[] = L"Error parsing XML!";
const wchar_t kNoDocumentElement[] = L"The only supported data type is a valid XML document string.";
const wchar_t kProcessingFailed[] = L"Error processing XML!";

// Warnings and errors are ignored; a fatal error fails the whole call.
class FatalErrors : public ErrorHandler {
public:
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException&) override {}
    void fatalError(const SAXParseException&) override { fatal_ = true; }
    void resetErrors() override { fatal_ = false; }
    bool Fatal() const { return fatal_; }

private:
    bool fatal_ = false;
};

// Every external entity and DTD reads as empty: nothing on disk or elsewhere is opened.
class NoExternalEntities : public EntityResolver {
public:
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
        static const XMLByte nothing = 0;
        return new MemBufInputSource(&nothing, 0, "external");
    }
};

std::wstring_view View(const XMLCh* text) {
    return text ? std::wstring_view(reinterpret_cast<const wchar_t*>(text), XMLString::stringLen(text))
                : std::wstring_view();
}

bool IsText(const DOMNode* node) { return node->getNodeType() == DOMNode::TEXT_NODE; }

// The value of a leaf element: no children, text only (adjacent texts merged, as the
// document would be normalised), or one CDATA section kept with its markers. False for
// an element that holds anything else.
bool LeafValue(const DOMElement* element, std::wstring& value) {
    value.clear();
    const DOMNode* cdata = nullptr;
    bool text = false;
    for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        if (IsText(child)) {
            const std::wstring_view part = View(child->getNodeValue());
            if (part.empty()) continue;  // normalising drops empty texts
            if (cdata) return false;
            value.append(part);
            text = true;
        } else if (child->getNodeType() == DOMNode::CDATA_SECTION_NODE && !cdata && !text) {
            cdata = child;
        } else {
            return false;
        }
    }
    if (cdata) value.append(L"<![CDATA[").append(View(cdata->getNodeValue())).append(L"]]>");
    return true;
}

bool SameName(IList* list, std::wstring_view name, HRESULT& hr) {
    com::Bstr listName;
    hr = list->get_Name(listName.Put());
    return SUCCEEDED(hr) && listName.View() == name;
}

com::ComPtr<IList> ListIn(const VARIANT& value) {
    com::ComPtr<IList> list;
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.vt == VT_UNKNOWN ? value.punkVal : nullptr;
    if (object) object->QueryInterface(IID_IList, list.PutVoid());
    return list;
}

// Copies the attributes of `from` to `to`'s, entry by entry.
HRESULT CopyAttributes(IDictionary* from, IList* to) {
    com::ComPtr<IDictionary> source;
    com::ComPtr<IDictionary> target;
    HRESULT hr = from->get_Attributes(source.Put());
    if (SUCCEEDED(hr)) hr = to->get_Attributes(target.Put());
    if (FAILED(hr) || !source || !target) return hr;
    com::Variant sourceValue;
    sourceValue.vt = VT_DISPATCH;
    sourceValue.pdispVal = source.Get();
    sourceValue.pdispVal->AddRef();
    return target->Union(sourceValue);
}

class Loader {
public:
    HRESULT Element(const DOMElement* element, IDictionary* target);

private:
    HRESULT ChildValue(const DOMElement* child, std::wstring_view key, com::Variant& value);
    HRESULT Collapsed(com::ComPtr<Dictionary>& nested, std::wstring_view key, com::Variant& value);
    HRESULT CollectingList(IDictionary* target, BSTR key, com::ComPtr<IList>& list);

    std::wstring leaf_;
};

HRESULT Loader::Collapsed(com::ComPtr<Dictionary>& nested, std::wstring_view key, com::Variant& value) {
    LONG count = 0;
    HRESULT hr = nested->get_Count(&count);
    if (FAILED(hr)) return hr;
    com::ComPtr<IList> only;
    if (count == 1) {
        com::ComPtr<IList> items;
        com::Variant item;
        hr = nested->get_Items(items.Put());
        if (SUCCEEDED(hr)) hr = items->get_Item(1, &item);
        if (FAILED(hr)) return hr;
        only = ListIn(item);
    }
    bool collapse = false;
    if (only && SameName(only.Get(), key, hr)) {
        VARIANT_BOOL has = VARIANT_FALSE;
        hr = nested->get_HasAttributes(&has);
        if (SUCCEEDED(hr) && has == VARIANT_TRUE) hr = CopyAttributes(nested.Get(), only.Get());
        collapse = true;
    } else if (only && SUCCEEDED(hr)) {
        // A list of dictionaries that all bear the list's name takes the key as its name.
        com::Bstr listName;
        LONG items = 0;
        hr = only->get_Name(listName.Put());
        if (SUCCEEDED(hr)) hr = only->get_Count(&items);
        collapse = SUCCEEDED(hr);
        for (LONG i = 1; collapse && i <= items; ++i) {
            com::Variant item;
            hr = only->get_Item(i, &item);
            com::ComPtr<IDictionary> dictionary;
            IUnknown* object = item.vt == VT_DISPATCH ? item.pdispVal : item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
            if (SUCCEEDED(hr) && object) object->QueryInterface(IID_IDictionary, dictionary.PutVoid());
            com::Bstr name;
            if (dictionary) hr = dictionary->get_Name(name.Put());
            collapse = SUCCEEDED(hr) && dictionary && name.View() == listName.View();
        }
        if (collapse) {
            com::Bstr newName(key);
            hr = only->put_Name(newName.Get());
            VARIANT_BOOL has = VARIANT_FALSE;
            if (SUCCEEDED(hr)) hr = nested->get_HasAttributes(&has);
            if (SUCCEEDED(hr) && has == VARIANT_TRUE) hr = CopyAttributes(nested.Get(), only.Get());
        }
    }
    if (FAILED(hr)) return hr;
    value.Clear();
    value.vt = VT_DISPATCH;
    value.pdispVal = collapse ? static_cast<IDispatch*>(only.Detach()) : static_cast<IDispatch*>(nested.Detach());
    return S_OK;
}

HRESULT Loader::ChildValue(const DOMElement* child, std::wstring_view key, com::Variant& value) {
    if (LeafValue(child, leaf_)) {
        value = com::Variant::FromString(leaf_);
        return value.bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    com::ComPtr<Dictionary> nested;
    HRESULT hr = com::CreateObject(nested);
    if (SUCCEEDED(hr)) hr = Element(child, nested.Get());
    if (SUCCEEDED(hr)) hr = Collapsed(nested, key, value);
    return hr;
}

// The list that collects repeated elements `key`: the item already stored when it is a
// list, else a new list named `key` holding that item, stored in its place.
HRESULT Loader::CollectingList(IDictionary* target, BSTR key, com::ComPtr<IList>& list) {
    list.Reset();
    VARIANT_BOOL exists = VARIANT_FALSE;
    HRESULT hr = target->get_Exists(key, &exists);
    if (FAILED(hr) || exists != VARIANT_TRUE) return hr;
    com::Variant present;
    hr = target->get_Item(key, &present);
    if (FAILED(hr)) return hr;
    list = ListIn(present);
    if (list) return S_OK;
    com::ComPtr<List> created;
    hr = com::CreateObject(created);
    LONG position = 0;
    if (SUCCEEDED(hr)) hr = created->put_Name(key);
    if (SUCCEEDED(hr)) hr = created->Add(present, &position);
    if (FAILED(hr)) return hr;
    com::Variant stored;
    stored.vt = VT_DISPATCH;
    stored.pdispVal = created.Get();
    stored.pdispVal->AddRef();
    hr = target->put_Item(key, stored);
    if (SUCCEEDED(hr)) list = com::ComPtr<IList>(created.Get());
    return hr;
}

HRESULT Loader::Element(const DOMElement* element, IDictionary* target) {
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    com::Bstr tag(View(element->getTagName()));
    HRESULT hr = target->put_Name(tag.Get());
    if (FAILED(hr)) return hr;
    if (element->hasAttributes()) {
        com::ComPtr<IDictionary> attributes;
        hr = target->get_Attributes(attributes.Put());
        if (FAILED(hr)) return hr;
        const DOMNamedNodeMap* map = element->getAttributes();
        for (XMLSize_t i = 0; attributes && i < map->getLength(); ++i) {
            const DOMNode* attribute = map->item(i);
            com::Bstr name(View(attribute->getNodeName()));
            com::Variant value = com::Variant::FromString(View(attribute->getNodeValue()));
            attributes->Add(name.Get(), value);  // a name already there keeps its first value
        }
    }
    for (const DOMNode* node = element->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        const auto* child = static_cast<const DOMElement*>(node);
        const std::wstring_view keyText = View(child->getTagName());
        com::Bstr key(keyText);
        com::ComPtr<IList> collecting;
        hr = CollectingList(target, key.Get(), collecting);
        com::Variant value;
        if (SUCCEEDED(hr)) hr = ChildValue(child, keyText, value);
        if (level.TooDeep()) return kNestingTooDeep;
        if (FAILED(hr)) return hr;
        LONG position = 0;
        hr = collecting ? collecting->Add(value, &position) : target->Add(key.Get(), value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

XmlLoadResult LoadDictionaryXml(IDictionary* target, std::wstring_view document) {
    if (!XmlParserReady()) return {E_FAIL, kParseFailed};
    XercesDOMParser parser;
    FatalErrors errors;
    NoExternalEntities resolver;
    SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    try {
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setEntityResolver(&resolver);
        parser.setSecurityManager(&security);
        parser.setCreateEntityReferenceNodes(false);
        parser.setErrorHandler(&errors);
        MemBufInputSource input(reinterpret_cast<const XMLByte*>(document.data()), document.size() * sizeof(wchar_t),
                                "document");
        input.setEncoding(XMLUni::fgUTF16LEncodingString);
        parser.parse(input);
    } catch (const OutOfMemoryException&) {
        return {E_OUTOFMEMORY, kProcessingFailed};
    } catch (const XMLException&) {
        return {E_FAIL, kParseFailed};
    } catch (const DOMException&) {
        return {E_FAIL, kParseFailed};
    }
    if (errors.Fatal()) return {E_FAIL, kParseFailed};
    const xercesc::DOMDocument* parsed = parser.getDocument();
    const DOMElement* root = parsed ? parsed->getDocumentElement() : nullptr;
    if (!root) return {E_INVALIDARG, kNoDocumentElement};
    try {
        Loader loader;
        const HRESULT hr = loader.Element(root, target);
        return {hr, hr == kNestingTooDeep ? kNestingTooDeepText : nullptr};
    } catch (const XMLException&) {
        return {E_OUTOFMEMORY, kProcessingFailed};
    } catch (const DOMException&) {
        return {E_OUTOFMEMORY, kProcessingFailed};
    }
}

}  // namespace kestrine

// The reader of the XML form. The collections are built while Xerces' SAX2 reader
// scans the document: no DOM is built or torn down, and the time taken grows with the
// document's length, however many distinct element names it holds.
#include "CollectionXml.h"

#include "Arguments.h"
#include "Dictionary.h"
#include "List.h"
#include "Nesting.h"
#include "XmlParser.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrine {
namespace {

using namespace xercesc;

const wchar_t kParseFailed[] = L"Error parsing XML!";
const wchar_t kNoDocumentElement[] = L"The only supported data type is a valid XML document string.";
const wchar_t kProcessingFailed[] = L"Error processing XML!";
const wchar_t kDocumentTypeTooCostly[] = L"Entity references in the document type expand too far";

// The error of a load that would take more characters than the bound lets it.
const wchar_t* EntitiesTooLong() {
    static const std::wstring text = L"Entity references expand the XML to more than " +
                                     std::to_wstring(kEntityExpansionFactor) + L" times its length";
    return text.c_str();
}

// The same when the attributes that the elements get, defaulted ones included, are what
// would take them.
const wchar_t* AttributesTooLong() {
    static const std::wstring text = L"Attribute names and values take more than " +
                                     std::to_wstring(kEntityExpansionFactor) + L" times the XML's length";
    return text.c_str();
}

std::wstring_view View(const XMLCh* text, XMLSize_t length) {
    return std::wstring_view(reinterpret_cast<const wchar_t*>(text), length);
}

std::wstring_view View(const XMLCh* text) { return text ? View(text, XMLString::stringLen(text)) : std::wstring_view(); }

// Thrown by the loading work of one event when loading fails: the loading ends there,
// the scan goes on.
struct LoadStopped {
    HRESULT hr;
};

// Thrown out of the parser's callbacks to end the scan: the document is not well formed.
struct NotWellFormed {};

// Thrown out of the parser's callbacks to end the scan: the load would take more value
// characters than the document's length allows, the last of them for an attribute.
struct ValuesTooLong {
    bool byAttributes = false;
};

// A surrogate that is not half of a pair. The parser lets one through at the end of an
// attribute value, and in element text where an internal entity's literal text ends in
// one before a reference to another entity.
bool HasLoneSurrogate(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF) return true;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
            ++i;
        }
    }
    return false;
}

void Check(HRESULT hr) {
    if (FAILED(hr)) throw LoadStopped{hr};
}

bool SameName(IList* list, std::wstring_view name, HRESULT& hr) {
    com::Bstr listName;
    hr = list->get_Name(listName.Put());
    return SUCCEEDED(hr) && listName.View() == name;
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

// The value of a nested element that holds more than a text: its dictionary, or the one
// list that dictionary holds when the list is the element's own repetition (named like
// the element) or a list of dictionaries that all bear the list's name.
HRESULT Collapsed(com::ComPtr<Dictionary>& nested, std::wstring_view key, com::Variant& value) {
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
        only = ObjectAs<IList>(item);
    }
    bool collapse = false;
    if (only && SameName(only.Get(), key, hr)) {
        VARIANT_BOOL has = VARIANT_FALSE;
        hr = nested->get_HasAttributes(&has);
        if (SUCCEEDED(hr) && has == VARIANT_TRUE) hr = CopyAttributes(nested.Get(), only.Get());
        collapse = true;
    } else if (only && SUCCEEDED(hr)) {
        com::Bstr listName;
        LONG items = 0;
        hr = only->get_Name(listName.Put());
        if (SUCCEEDED(hr)) hr = only->get_Count(&items);
        collapse = SUCCEEDED(hr);
        for (LONG i = 1; collapse && i <= items; ++i) {
            com::Variant item;
            hr = only->get_Item(i, &item);
            com::ComPtr<IDictionary> dictionary;
            if (SUCCEEDED(hr)) dictionary = ObjectAs<IDictionary>(item);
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
    value.pdispVal = collapse ? static_cast<IDispatch*>(only.Detach()) : com::DetachExposed(nested);
    return S_OK;
}

// The list that collects repeated elements `key`: the item already stored when it is a
// list, else a new list named `key` holding that item, stored in its place. Null when
// `target` does not hold `key` yet.
HRESULT CollectingList(IDictionary* target, BSTR key, com::ComPtr<IList>& list) {
    list.Reset();
    VARIANT_BOOL exists = VARIANT_FALSE;
    HRESULT hr = target->get_Exists(key, &exists);
    if (FAILED(hr) || exists != VARIANT_TRUE) return hr;
    com::Variant present;
    hr = target->get_Item(key, &present);
    if (FAILED(hr)) return hr;
    list = ObjectAs<IList>(present);
    if (list) return S_OK;
    com::ComPtr<List> created;
    hr = com::CreateObject(created);
    LONG position = 0;
    if (SUCCEEDED(hr)) hr = created->put_Name(key);
    if (SUCCEEDED(hr)) hr = created->Add(present, &position);
    if (FAILED(hr)) return hr;
    com::Variant stored;
    stored.vt = VT_DISPATCH;
    stored.pdispVal = created->Exposed();
    stored.pdispVal->AddRef();
    hr = target->put_Item(key, stored);
    if (SUCCEEDED(hr)) list = com::ComPtr<IList>(created->Exposed());
    return hr;
}

// One open element. It is a leaf while it holds nothing but text, or one CDATA section
// with nothing else; its value is then that text (the section with its markers). Any
// element child, comment, processing instruction or other mixture makes it a
// dictionary, loaded from its child elements.
struct Open {
    com::Bstr key;
    com::ComPtr<IList> collecting;  // where the value goes when the key repeats
    // Leaf state.
    bool leaf = true;
    bool text = false;
    bool cdata = false;
    std::wstring value;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;  // kept until a dictionary needs them
    // Dictionary state.
    com::ComPtr<Dictionary> nested;
    IDictionary* dictionary = nullptr;
    std::optional<NestingLevel> level;

    void Reset(std::wstring_view name) {
        key = com::Bstr(name);
        if (key.IsNull()) throw LoadStopped{E_OUTOFMEMORY};
        collecting.Reset();
        leaf = true;
        text = false;
        cdata = false;
        value.clear();
        attributes.clear();
        nested.Reset();
        dictionary = nullptr;
        level.reset();
    }
};

// Builds the collections from the parser's events: the document element loads into the
// target, every nested element that is not a leaf into a new dictionary. Once loading
// has failed, the rest of the document is still scanned, without loading, so that
// whether it is well formed decides what the load answers.
class Loader : public DefaultHandler {
public:
    // `valueCharacters`: how many characters the load may take into values.
    Loader(IDictionary* target, uint64_t valueCharacters) : target_(target), valueCharactersLeft_(valueCharacters) {}

    bool Started() const { return depth_ > 0 || rootDone_; }
    std::wstring_view RootName() const { return rootName_.View(); }
    // The failure that ended the loading, S_OK while none did.
    HRESULT Stopped() const { return stopped_; }

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const name,
                      const Attributes& attributes) override {
        for (XMLSize_t i = 0, count = attributes.getLength(); i < count; ++i)
            if (HasLoneSurrogate(View(attributes.getValue(i)))) throw NotWellFormed{};
        Loading([&]() { Start(View(name), attributes); });
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
        Loading([&]() { End(); });
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        Loading([&]() { Text(View(chars, length)); });
    }

    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override { characters(chars, length); }
    void startCDATA() override { inCData_ = true; }
    void endCDATA() override { inCData_ = false; }
    // A comment or processing instruction inside an element ends its being a leaf.
    void comment(const XMLCh* const, const XMLSize_t) override {
        Loading([&]() { MixedContent(); });
    }
    void processingInstruction(const XMLCh* const, const XMLCh* const) override {
        Loading([&]() { MixedContent(); });
    }

private:
    template <class Work>
    void Loading(Work&& work) {
        if (FAILED(stopped_)) return;
        try {
            work();
        } catch (const LoadStopped& failure) {
            stopped_ = failure.hr;
        }
    }

    void Start(std::wstring_view tag, const Attributes& attributes) {
        // Names count with values: a defaulted attribute's name is stored for every
        // element that gets it, as its value is.
        for (XMLSize_t i = 0, count = attributes.getLength(); i < count; ++i)
            TakeAttribute(XMLString::stringLen(attributes.getQName(i)) + XMLString::stringLen(attributes.getValue(i)));
        if (depth_ == frames_.size()) frames_.push_back(std::make_unique<Open>());
        Open& element = *frames_[depth_];
        element.Reset(tag);
        if (depth_ == 0) {
            // The document element: the target, whatever the element holds.
            rootName_ = com::Bstr(tag);
            if (rootName_.IsNull()) throw LoadStopped{E_OUTOFMEMORY};
            element.dictionary = target_;
            Enter(element);
            AddAttributes(element.dictionary, attributes);
        } else {
            Open& parent = *frames_[depth_ - 1];
            if (!parent.dictionary) BecomeDictionary(parent);
            Check(CollectingList(parent.dictionary, element.key.Get(), element.collecting));
            const XMLSize_t count = attributes.getLength();
            for (XMLSize_t i = 0; i < count; ++i)
                element.attributes.emplace_back(View(attributes.getQName(i)), View(attributes.getValue(i)));
        }
        ++depth_;
    }

    void End() {
        Open& element = *frames_[--depth_];
        if (depth_ == 0) {
            rootDone_ = true;
            element.level.reset();
            return;
        }
        com::Variant value;
        if (element.leaf) {
            if (HasLoneSurrogate(element.value)) throw NotWellFormed{};
            if (element.cdata) element.value.insert(0, L"<![CDATA[").append(L"]]>");
            value = com::Variant::FromString(element.value);
            if (!value.bstrVal) throw LoadStopped{E_OUTOFMEMORY};
        } else {
            if (!element.dictionary) BecomeDictionary(element);
            Check(Collapsed(element.nested, element.key.View(), value));
        }
        element.level.reset();
        element.nested.Reset();
        element.value.clear();
        Open& parent = *frames_[depth_ - 1];
        LONG position = 0;
        Check(element.collecting ? element.collecting->Add(value, &position)
                                 : parent.dictionary->Add(element.key.Get(), value));
    }

    void Text(std::wstring_view text) {
        if (depth_ < 2) return;  // text directly under the document element is skipped
        Open& element = *frames_[depth_ - 1];
        if (!element.leaf) return;
        if (inCData_) {
            // Each section reaches here once, however long.
            if (element.cdata || element.text) {
                NotLeaf(element);
            } else {
                Take(text.size());
                element.cdata = true;
                element.value.assign(text);
            }
        } else if (!text.empty()) {
            if (element.cdata) {
                NotLeaf(element);
            } else {
                Take(text.size());
                element.text = true;
                element.value.append(text);
            }
        }
    }

    void MixedContent() {
        if (depth_ >= 2) NotLeaf(*frames_[depth_ - 1]);
    }

    // Every character that a value takes counts, whether the document holds it, an entity
    // reference produced it or an attribute default supplied it: the parser fills in the
    // defaults for every element, and what they produce is counted nowhere else.
    void Take(size_t characters) {
        if (characters > valueCharactersLeft_) throw ValuesTooLong{};
        valueCharactersLeft_ -= characters;
    }
    void TakeAttribute(size_t characters) {
        if (characters > valueCharactersLeft_) throw ValuesTooLong{true};
        valueCharactersLeft_ -= characters;
    }

    static void NotLeaf(Open& element) {
        element.leaf = false;
        element.value.clear();
    }

    // One more level of dictionaries; a document nested too deeply ends the load.
    static void Enter(Open& element) {
        element.level.emplace();
        if (element.level->TooDeep()) throw LoadStopped{kNestingTooDeep};
    }

    // The element's own dictionary, named after it, with its attributes.
    void BecomeDictionary(Open& element) {
        NotLeaf(element);
        Enter(element);
        Check(com::CreateObject(element.nested));
        element.dictionary = element.nested.Get();
        Check(element.nested->put_Name(element.key.Get()));
        if (element.attributes.empty()) return;
        com::ComPtr<IDictionary> attributes;
        Check(element.dictionary->get_Attributes(attributes.Put()));
        AddSorted(attributes.Get(), element.attributes);
    }

    void AddAttributes(IDictionary* target, const Attributes& given) {
        const XMLSize_t count = given.getLength();
        if (count == 0) return;
        std::vector<std::pair<std::wstring, std::wstring>> attributes;
        for (XMLSize_t i = 0; i < count; ++i)
            attributes.emplace_back(View(given.getQName(i)), View(given.getValue(i)));
        com::ComPtr<IDictionary> dictionary;
        Check(target->get_Attributes(dictionary.Put()));
        AddSorted(dictionary.Get(), attributes);
    }

    // Attributes are added in the order of their names' characters; of two names equal
    // under the attribute dictionary's folding, the first stays.
    static void AddSorted(IDictionary* target, std::vector<std::pair<std::wstring, std::wstring>>& attributes) {
        if (!target) return;
        std::sort(attributes.begin(), attributes.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, text] : attributes) {
            com::Bstr key(name);
            com::Variant value = com::Variant::FromString(text);
            if (key.IsNull() || !value.bstrVal) throw LoadStopped{E_OUTOFMEMORY};
            // A name already there keeps its first value; memory running out is no such name.
            const HRESULT hr = target->Add(key.Get(), value);
            if (hr == E_OUTOFMEMORY) throw LoadStopped{hr};
        }
    }

    IDictionary* target_;
    uint64_t valueCharactersLeft_;
    HRESULT stopped_ = S_OK;
    com::Bstr rootName_;
    bool rootDone_ = false;
    bool inCData_ = false;
    size_t depth_ = 0;
    std::vector<std::unique_ptr<Open>> frames_;  // kept for reuse: frames_[0] is the document element
};

XmlLoadResult Load(IDictionary* target, std::wstring_view document) {
    if (!XmlParserReady()) return {E_FAIL, kParseFailed};
    // The values may take at most as many characters as entity references may produce.
    Loader loader(target, uint64_t{kEntityExpansionFactor} * document.size());
    XmlScan scan;
    bool attributesTooLong = false;
    try {
        scan = ScanXml(document, loader);
    } catch (const OutOfMemoryException&) {
        return {E_OUTOFMEMORY, kProcessingFailed};
    } catch (const XMLException&) {
        scan.fatal = true;
    } catch (const SAXException&) {
        scan.fatal = true;
    } catch (const NotWellFormed&) {
        scan.fatal = true;
    } catch (const ValuesTooLong& tooLong) {
        scan.fatal = true;
        scan.entitiesTooLong = !tooLong.byAttributes;
        attributesTooLong = tooLong.byAttributes;
    }
    if (scan.fatal) {
        // A document that is not well formed, or whose values would take more characters
        // than their bound, loads nothing, whatever ended the loading before.
        target->Clear();
        if (attributesTooLong) return {E_FAIL, AttributesTooLong()};
        if (scan.entitiesTooLong) return {E_FAIL, EntitiesTooLong()};
        if (scan.documentTypeTooCostly) return {E_FAIL, kDocumentTypeTooCostly};
        return scan.noDocumentElement ? XmlLoadResult{E_INVALIDARG, kNoDocumentElement} : XmlLoadResult{E_FAIL, kParseFailed};
    }
    // The loading may have failed at the document element itself.
    const HRESULT stopped = loader.Stopped();
    if (!loader.Started()) return FAILED(stopped) ? XmlLoadResult{stopped, nullptr} : XmlLoadResult{E_INVALIDARG, kNoDocumentElement};
    com::Bstr name(loader.RootName());
    const HRESULT named = target->put_Name(name.Get());
    // A collection refused an entry, or the document nests too deeply: what was loaded
    // before stays, under the document element's name.
    const HRESULT hr = FAILED(stopped) ? stopped : named;
    return {hr, hr == kNestingTooDeep ? kNestingTooDeepText : nullptr};
}

}  // namespace

XmlLoadResult LoadDictionaryXml(IDictionary* target, std::wstring_view document) {
    // A load that ran out of memory, in the parser, in the loader's own strings and
    // vectors or in a collection's member, leaves nothing of the document.
    try {
        const XmlLoadResult result = Load(target, document);
        if (result.hr == E_OUTOFMEMORY) target->Clear();
        return result;
    } catch (const std::bad_alloc&) {
        target->Clear();
        return {E_OUTOFMEMORY, kProcessingFailed};
    }
}

}  // namespace kestrine

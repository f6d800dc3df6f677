/*
 * Builds each form element as one HTML string and hands it to the caller as a BSTR. Names and
 * texts go through Arg, and an element's value comes from ValueOf, which prefers the Fields
 * Dictionary over the argument. Check boxes and select lists read their choices through Options
 * and their marked keys through SelectedSet, and radio buttons compare a single value instead. The
 * delimiter that splits list texts is shared with the Fields Dictionary, so both have to change
 * together. Text conversion can throw, which is why the element methods do their work inside
 * Markup.
 */
#include "WebForm.h"

#include "Arguments.h"
#include "DictionaryAccess.h"
#include "FormatRules.h"

#include <com/Bstr.h>

#include <cwchar>
#include <utility>
#include <vector>

namespace kestrine {
namespace {

// Options and SelectedSet each pass their own refusal to OptionList, so the error names the
// argument that was wrong.
constexpr wchar_t kValuesRefusal[] = L"Values parameter must be a Dictionary or convertable to a string";
constexpr wchar_t kSelectedRefusal[] = L"SelectedValues parameter must be a Dictionary or convertable to a string";

// An argument as the markup takes it: through the ANSI code page, null as empty.
std::wstring Arg(BSTR text) { return AnsiText(com::View(text)); }

// Text between an element's tags: the characters that would end the text or start
// markup written as references.
std::wstring ElementText(const std::wstring& text) {
    // The ampersand has to go first. "a<b" becomes "a&lt;b"; with the order reversed, the
    // ampersand of the new reference would be escaped again and the page would show "&lt;"
    // literally.
    return ReplaceAll(ReplaceAll(ReplaceAll(text, L"&", L"&amp;"), L"<", L"&lt;"), L">", L"&gt;");
}

std::wstring Number(long value) { return std::to_wstring(value); }

// " " + Misc before the closing ">" of an opening tag, when there is one.
std::wstring MiscPart(BSTR misc) {
    const std::wstring text = Arg(misc);
    // The space separates Misc from the attribute or tag name before it, so callers append the
    // result directly and an empty Misc leaves no stray blank.
    return text.empty() ? std::wstring() : L" " + text;
}

// An empty value leaves the whole attribute out instead of writing VALUE="". The leading space
// belongs to the result, as with MiscPart.
std::wstring ValueAttribute(const std::wstring& value) {
    return value.empty() ? std::wstring() : L" VALUE=\"" + QuoteEscape(value) + L"\"";
}

// Case is ignored, so "horizontal" also puts the options on one line. Any other text, an empty one
// included, puts each option on its own line.
std::wstring LayoutSeparator(BSTR layout) {
    return CompareStringOrdinal(Arg(layout).c_str(), -1, L"HORIZONTAL", -1, TRUE) == CSTR_EQUAL ? L"&nbsp;" : L"<BR>";
}

// One check box or radio button with its label, then the layout separator. The key is
// the option's value; its visible text is markup.
std::wstring OptionInput(const wchar_t* type, const std::wstring& name, const std::wstring& key,
                         const std::wstring& text, bool checked, const std::wstring& misc,
                         const std::wstring& separator) {
    // The escaped key serves three places, and ID and FOR must stay identical or a click on the
    // label no longer reaches its input. Name "color" with key "2" gives ID="color2" and
    // FOR="color2", while NAME stays "color" for the whole group.
    const std::wstring escaped = QuoteEscape(key);
    return L"<INPUT TYPE=\"" + std::wstring(type) + L"\" NAME=\"" + name + L"\" ID=\"" + name + escaped +
           L"\" VALUE=\"" + escaped + L"\"" + (checked ? L" CHECKED" : L"") + misc + L"><LABEL FOR=\"" + name +
           escaped + L"\"> " + text + L"</LABEL>" + separator;
}

// The caller owns the BSTR. Empty markup, as from an option list without entries, still gives a
// non-null BSTR of length 0, so null here means only that memory ran out.
HRESULT Answer(const std::wstring& html, BSTR* out) {
    *out = SysAllocStringLen(html.data(), static_cast<UINT>(html.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WebForm::FinalConstruct() {
    const HRESULT hr = NewDictionary(fields_);
    return FAILED(hr) ? hr : fields_->put_Delimiter(com::Bstr(delimiter_).Get());
}

void WebForm::FinalRelease() {
    fields_.Reset();
    KestrineObject::FinalRelease();
}

// Replaces a Fields Dictionary that was set to null with a new one that has the current delimiter,
// so readers go through here rather than through fields_. The result is null when none could be
// created, and callers have to test for that.
com::ComPtr<IDictionary> WebForm::CurrentFields() {
    if (!fields_ && SUCCEEDED(NewDictionary(fields_))) fields_->put_Delimiter(com::Bstr(delimiter_).Get());
    return fields_;
}

STDMETHODIMP WebForm::get_Fields(IDictionary** fields) {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    const com::ComPtr<IDictionary> current = CurrentFields();
    return current ? current.CopyTo(fields) : E_OUTOFMEMORY;
}

// Null is accepted: the next CurrentFields then starts a new Dictionary. A Dictionary assigned
// here is not given this form's delimiter until put_FieldDelimiter is next called.
STDMETHODIMP WebForm::put_Fields(IDictionary* fields) {
    fields_ = com::ComPtr<IDictionary>(fields);
    return S_OK;
}

STDMETHODIMP WebForm::putref_Fields(IDictionary* fields) { return put_Fields(fields); }

STDMETHODIMP WebForm::get_FieldDelimiter(BSTR* delimiter) {
    if (!delimiter) return E_POINTER;
    return Answer(delimiter_, delimiter);
}

STDMETHODIMP WebForm::put_FieldDelimiter(BSTR delimiter) {
    // A null or empty delimiter restores the semicolon, so delimiter_ is never empty when a list
    // text is split.
    delimiter_ = SysStringLen(delimiter) > 0 ? std::wstring(com::View(delimiter)) : L";";
    // With no Dictionary at the moment, nothing is lost: CurrentFields passes delimiter_ on when
    // it creates one.
    if (fields_) fields_->put_Delimiter(com::Bstr(delimiter_).Get());
    return S_OK;
}

// The lookup uses the name as it was passed, not its ANSI form, so keys match as they were stored.
// An existing key wins even when its text is empty: a field the user cleared comes back empty
// instead of showing the default in `value` again.
std::wstring WebForm::ValueOf(BSTR name, BSTR value) {
    const com::ComPtr<IDictionary> fields = CurrentFields();
    const std::wstring key(com::View(name));
    if (fields && Exists(fields.Get(), key)) {
        com::Variant item;
        return SUCCEEDED(ItemOf(fields.Get(), key, item)) ? AnsiText(ValueText(item)) : std::wstring();
    }
    return Arg(value);
}

// Turns an option argument into a Dictionary, trying the forms in order: a Dictionary, then
// nothing at all (an empty list), then text split at delimiter_. A value that has no text form
// fails with `refusal`. The missing test comes before the text test so that an omitted argument
// counts as no options.
HRESULT WebForm::OptionList(const VARIANT& values, const wchar_t* refusal, com::ComPtr<IDictionary>& list) {
    list = DictionaryIn(values);
    if (list) return S_OK;
    const VARIANT& value = Dereferenced(values);
    if (IsMissingOrEmpty(value)) return NewDictionary(list);
    std::wstring text;
    if (!TryValueText(value, text)) return Error(refusal, E_INVALIDARG);
    return DictionaryFromText(text, list, delimiter_);
}

// Key and text are both converted here, once, so the markup and the comparisons with selected keys
// work on the same form. The options keep the order in which EntriesOf lists them. Callers check
// the result before they use `options`.
HRESULT WebForm::Options(const VARIANT& values, std::vector<Option>& options) {
    options.clear();
    com::ComPtr<IDictionary> list;
    std::vector<std::pair<std::wstring, com::Variant>> entries;
    HRESULT hr = OptionList(values, kValuesRefusal, list);
    if (SUCCEEDED(hr)) hr = EntriesOf(list.Get(), entries);
    for (auto& entry : entries) options.push_back({AnsiText(entry.first), AnsiText(ValueText(entry.second))});
    return hr;
}

// Answers the keys to be marked; callers only ask whether an option's key exists in it. When
// Fields has the name, `selectedValues` is not even looked at, so an unusable argument is no error
// then.
HRESULT WebForm::SelectedSet(BSTR name, const VARIANT& selectedValues, com::ComPtr<IDictionary>& selected) {
    const com::ComPtr<IDictionary> fields = CurrentFields();
    const std::wstring key(com::View(name));
    if (fields && Exists(fields.Get(), key)) {
        com::Variant item;
        std::wstring text;
        if (SUCCEEDED(ItemOf(fields.Get(), key, item))) TryValueText(item, text);
        // The item's text is split at delimiter_, which lets one Fields item mark several options.
        // An item that cannot be read or has no text leaves `text` empty.
        return DictionaryFromText(text, selected, delimiter_);
    }
    return OptionList(selectedValues, kSelectedRefusal, selected);
}

STDMETHODIMP WebForm::FormBegin(BSTR name, BSTR action, BSTR method, BSTR target, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    // Arg can throw for a text the code page cannot take, so conversions belong inside this
    // lambda, where Markup turns the exception into an HRESULT. The answer was set to null before,
    // and a failure leaves it so.
    return Markup([&] {
        std::wstring out = L"<FORM NAME=\"" + Arg(name) + L"\" ACTION=\"" + Arg(action) + L"\" METHOD=\"" +
                           Arg(method) + L"\"";
        if (SysStringLen(target) > 0) out += L" TARGET=\"" + Arg(target) + L"\"";
        return Answer(out + MiscPart(misc) + L">", html);
    });
}

STDMETHODIMP WebForm::FormEnd(BSTR* html) {
    if (!html) return E_POINTER;
    return Answer(L"</FORM>", html);
}

STDMETHODIMP WebForm::TextField(BSTR name, SHORT maxLength, BSTR value, SHORT size, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        const std::wstring n = Arg(name);
        std::wstring out = L"<INPUT TYPE=\"TEXT\" ID=\"" + n + L"\" NAME=\"" + n + L"\"";
        // Zero or a negative number leaves the attribute out, which means no limit in HTML. SIZE
        // below follows the same rule.
        if (maxLength > 0) out += L" MAXLENGTH=\"" + Number(maxLength) + L"\"";
        out += ValueAttribute(ValueOf(name, value));
        if (size > 0) out += L" SIZE=\"" + Number(size) + L"\"";
        return Answer(out + MiscPart(misc) + L">", html);
    });
}

// Takes no value and does not consult Fields, so a redisplayed form shows an empty password box
// even when Fields has an item of that name.
STDMETHODIMP WebForm::PasswordField(BSTR name, SHORT maxLength, SHORT size, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        const std::wstring n = Arg(name);
        std::wstring out = L"<INPUT TYPE=\"PASSWORD\" ID=\"" + n + L"\" NAME=\"" + n + L"\"";
        if (maxLength > 0) out += L" MAXLENGTH=\"" + Number(maxLength) + L"\"";
        if (size > 0) out += L" SIZE=\"" + Number(size) + L"\"";
        return Answer(out + MiscPart(misc) + L">", html);
    });
}

STDMETHODIMP WebForm::HiddenField(BSTR name, BSTR value, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        const std::wstring n = Arg(name);
        return Answer(L"<INPUT TYPE=\"HIDDEN\" ID=\"" + n + L"\" NAME=\"" + n + L"\"" +
                          ValueAttribute(ValueOf(name, value)) + L">",
                      html);
    });
}

// The caption goes through ValueOf too: a Fields item with the button's name replaces the `value`
// passed in.
STDMETHODIMP WebForm::FormButton(BSTR name, BSTR value, BSTR type, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        const std::wstring n = Arg(name);
        return Answer(L"<INPUT ID=\"" + n + L"\" NAME=\"" + n + L"\" TYPE=\"" + Arg(type) + L"\"" +
                          ValueAttribute(ValueOf(name, value)) + MiscPart(misc) + L">",
                      html);
    });
}

// Has no name, so Fields plays no part. Without a type the attribute is left out and HTML's
// default for BUTTON applies.
STDMETHODIMP WebForm::Button(BSTR text, BSTR type, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        std::wstring out = L"<BUTTON";
        if (SysStringLen(type) > 0) out += L" TYPE=\"" + Arg(type) + L"\"";
        return Answer(out + MiscPart(misc) + L">" + Arg(text) + L"</BUTTON>", html);
    });
}

// The value stands between the tags, not in an attribute, hence ElementText: a value containing
// "</TEXTAREA>" would otherwise close the element early. COLS and ROWS are written whatever their
// number, unlike the sizes of a text field.
STDMETHODIMP WebForm::MemoField(BSTR name, SHORT columns, SHORT rows, BSTR value, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        const std::wstring n = Arg(name);
        return Answer(L"<TEXTAREA NAME=\"" + n + L"\" ID=\"" + n + L"\" COLS=\"" + Number(columns) + L"\" ROWS=\"" +
                          Number(rows) + L"\"" + MiscPart(misc) + L">" + ElementText(ValueOf(name, value)) +
                          L"</TEXTAREA>",
                      html);
    });
}

// Shared by the plain and the scrolling check box list. `html` is touched only after both lists
// were read, so a failure leaves it as it was.
HRESULT WebForm::Checkboxes(BSTR name, const VARIANT& values, const VARIANT& selectedValues, BSTR layout, BSTR misc,
                            std::wstring& html) {
    std::vector<Option> options;
    com::ComPtr<IDictionary> selected;
    HRESULT hr = Options(values, options);
    if (SUCCEEDED(hr)) hr = SelectedSet(name, selectedValues, selected);
    if (FAILED(hr)) return hr;
    const std::wstring n = Arg(name);
    const std::wstring separator = LayoutSeparator(layout);
    const std::wstring extra = MiscPart(misc);
    html.clear();
    for (const Option& option : options)
        html += OptionInput(L"CHECKBOX", n, option.key, option.text, Exists(selected.Get(), option.key), extra,
                            separator);
    return S_OK;
}

STDMETHODIMP WebForm::CheckboxField(BSTR name, VARIANT values, VARIANT selectedValues, BSTR layout, BSTR misc,
                                    BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        std::wstring out;
        const HRESULT hr = Checkboxes(name, values, selectedValues, layout, misc, out);
        return FAILED(hr) ? hr : Answer(out, html);
    });
}

// Width and height go into the style as given, so the caller supplies the CSS unit, as in "200px".
STDMETHODIMP WebForm::CheckListboxField(BSTR name, VARIANT values, BSTR width, BSTR height, VARIANT selectedValues,
                                        BSTR layout, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&] {
        std::wstring boxes;
        // A failing list leaves its markup out and its error info set; the frame stays.
        if (FAILED(Checkboxes(name, values, selectedValues, layout, misc, boxes))) boxes.clear();
        return Answer(L"<DIV STYLE=\"overflow: auto; width: " + Arg(width) + L"; height: " + Arg(height) +
                          L"; border: 1px solid black;\">" + boxes + L"</DIV>",
                      html);
    });
}

STDMETHODIMP WebForm::RadioField(BSTR name, VARIANT values, VARIANT selectedValue, BSTR layout, BSTR misc,
                                 BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&]() -> HRESULT {
        std::vector<Option> options;
        const HRESULT hr = Options(values, options);
        if (FAILED(hr)) return hr;
        // Only a string (not a reference to one) equal to the key, case included, checks.
        com::Variant checked;
        const com::ComPtr<IDictionary> fields = CurrentFields();
        const std::wstring key(com::View(name));
        // A Fields item replaces `selectedValue` and is compared whole, not split at the
        // delimiter: "1;3" checks only an option whose key is "1;3". If the item cannot be read,
        // nothing is checked.
        if (fields && Exists(fields.Get(), key))
            ItemOf(fields.Get(), key, checked);
        else
            com::CopyVariant(&checked, selectedValue);
        const std::wstring n = Arg(name);
        const std::wstring separator = LayoutSeparator(layout);
        const std::wstring extra = MiscPart(misc);
        std::wstring out;
        for (const Option& option : options) {
            // The type has to be tested before bstrVal is read, since the VARIANT's union holds
            // something else otherwise. A numeric 2 therefore does not check key "2". The string
            // is converted because the option keys were.
            const bool chosen = checked.vt == VT_BSTR && AnsiText(com::View(checked.bstrVal)) == option.key;
            out += OptionInput(L"RADIO", n, option.key, option.text, chosen, extra, separator);
        }
        return Answer(out, html);
    });
}

// Without `writeSelectTags` only the OPTION elements are written, for a SELECT the page writes
// itself; `size` and `misc` are then unused, while `name` still finds the Fields item. Several
// options can be marked, but a browser keeps them all only if Misc supplies MULTIPLE.
STDMETHODIMP WebForm::SelectField(BSTR name, VARIANT options, LONG size, VARIANT selectedValues,
                                  VARIANT_BOOL writeSelectTags, BSTR misc, BSTR* html) {
    if (!html) return E_POINTER;
    *html = nullptr;
    return Markup([&]() -> HRESULT {
        std::vector<Option> entries;
        com::ComPtr<IDictionary> selected;
        HRESULT hr = Options(options, entries);
        if (SUCCEEDED(hr)) hr = SelectedSet(name, selectedValues, selected);
        if (FAILED(hr)) return hr;
        std::wstring out;
        const std::wstring n = Arg(name);
        if (writeSelectTags)
            out = L"<SELECT NAME=\"" + n + L"\" ID=\"" + n + L"\" SIZE=\"" + Number(size) + L"\"" + MiscPart(misc) + L">";
        for (const Option& option : entries) {
            out += L"<OPTION VALUE=\"" + QuoteEscape(option.key) + L"\"";
            if (Exists(selected.Get(), option.key)) out += L" SELECTED";
            // OPTION needs no end tag in HTML: the next OPTION or the closing SELECT ends it.
            out += L">" + option.text;
        }
        if (writeSelectTags) out += L"</SELECT>";
        return Answer(out, html);
    });
}

}  // namespace kestrine

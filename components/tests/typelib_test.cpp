// The enumerations of Kestrine's type library as registered (what a script host reads
// for the constant names): every enumeration with its names and values, and the alias
// of the cipher enumeration.
#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <gtest/gtest.h>

#include <oleauto.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// LoadRegTypeLib finds the library by this identifier in the registry, so the library must be
// registered on the machine before the test runs.
constexpr GUID kLibraryId = {0xDE6DDCDB, 0x50FA, 0x11D4, {0x99, 0x7F, 0x00, 0x50, 0x04, 0x08, 0x25, 0xE0}};

using Values = std::vector<std::pair<std::string, long>>;

// Each wide character is cut down to one char, which keeps the text intact only for ASCII names
// and help strings.
std::string Narrow(const com::Bstr& text) {
    const std::wstring_view view = text.View();
    return std::string(view.begin(), view.end());
}

// Every enumeration of the library: its values in declaration order.
std::map<std::string, Values> Enumerations(ITypeLib* library) {
    std::map<std::string, Values> found;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        com::ComPtr<ITypeInfo> info;
        TYPEATTR* attributes = nullptr;
        // The attributes are asked for only once the type info is there. A skipped entry holds
        // nothing to release, and if it was an expected enumeration the test reports it as
        // missing.
        if (FAILED(library->GetTypeInfo(i, info.Put())) || FAILED(info->GetTypeAttr(&attributes))) continue;
        if (attributes->typekind == TKIND_ENUM) {
            com::Bstr name;
            info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
            // The entry is made before any value is read, so an enumeration without values still
            // counts in the map's size.
            Values& values = found[Narrow(name)];
            for (UINT v = 0; v < attributes->cVars; ++v) {
                VARDESC* variable = nullptr;
                if (FAILED(info->GetVarDesc(v, &variable))) continue;
                com::Bstr valueName;
                UINT count = 0;
                info->GetNames(variable->memid, valueName.Put(), 1, &count);
                VARIANT number;
                VariantInit(&number);
                // The members of an enumeration are constants, so lpvarValue is the valid part of
                // the VARDESC. Converting to VT_I4 makes lVal readable whatever integer type the
                // library stored.
                VariantChangeType(&number, variable->lpvarValue, 0, VT_I4);
                values.emplace_back(Narrow(valueName), number.lVal);
                // The descriptor belongs to the type info and goes back to it, after the name and
                // number have been copied out.
                info->ReleaseVarDesc(variable);
            }
        }
        info->ReleaseTypeAttr(attributes);
    }
    return found;
}

TEST(TypeLibrary, CarriesEveryEnumerationWithItsValues) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        // The inner block releases the interface pointers before CoUninitialize runs.
        com::ComPtr<ITypeLib> library;
        ASSERT_EQ(LoadRegTypeLib(kLibraryId, 1, 0, 0x409, library.Put()), S_OK) << "the registered library";
        // Values are compared as ordered lists, so each must stand in declaration order, and names
        // sharing a number, such as REGKEY_EVENT and REGKEY_QUERY_VALUE, stay separate entries.
        const std::map<std::string, Values> expected = {
            {"CryptoAlogrithm", {{"caStream", 1}, {"caBlock", 2}}},
            {"CryptoKeyset", {{"ckMachine", 1}, {"ckUser", 2}}},
            {"RegistryHives",
             {{"CURRENT_KEY", 0}, {"REGKEY_CLASSES_ROOT", 1}, {"REGKEY_CURRENT_USER", 2},
              {"REGKEY_LOCAL_MACHINE", 3}, {"REGKEY_USERS", 4}, {"REGKEY_PERFORMANCE_DATA", 5},
              {"REGKEY_CURRENT_CONFIG", 6}, {"REGKEY_DYN_DATA", 7}}},
            {"RegistrySAM",
             {{"REGKEY_BEST_ACCESS", 0}, {"REGKEY_CREATE_LINK", 32}, {"REGKEY_CREATE_SUB_KEY", 4},
              {"REGKEY_ENUMERATE_SUB_KEYS", 8}, {"REGKEY_EVENT", 1}, {"REGKEY_NOTIFY", 16},
              {"REGKEY_QUERY_VALUE", 1}, {"REGKEY_READ", 131097}, {"REGKEY_EXECUTE", 131097},
              {"REGKEY_SET_VALUE", 2}, {"REGKEY_WRITE", 131078}, {"REGKEY_ALL_ACCESS", 983103}}},
            {"EventType",
             {{"etSuccess", 0}, {"etError", 1}, {"etWarning", 2}, {"etInformation", 4}, {"etAuditSuccess", 8},
              {"etAuditFailure", 10}}},
        };
        const std::map<std::string, Values> found = Enumerations(library.Get());
        for (const auto& [name, values] : expected) {
            const auto entry = found.find(name);
            ASSERT_NE(entry, found.end()) << name << " is missing";
            EXPECT_EQ(entry->second, values) << name;
        }
        // Every expected name was found above and map keys are unique, so equal sizes leave no
        // room for an extra enumeration.
        EXPECT_EQ(found.size(), expected.size()) << "no other enumerations";

        // The alias that the cipher members take as their type.
        const GUID aliasId = {0x6DB4B070, 0xAA63, 0x11D2, {0x87, 0x5A, 0x00, 0x60, 0x08, 0x8C, 0x4D, 0x0C}};
        com::ComPtr<ITypeInfo> alias;
        // Enumerations keeps only TKIND_ENUM entries, so the alias is absent from the map and is
        // fetched by its own identifier.
        ASSERT_EQ(library->GetTypeInfoOfGuid(aliasId, alias.Put()), S_OK);
        com::Bstr name, help;
        alias->GetDocumentation(MEMBERID_NIL, name.Put(), help.Put(), nullptr, nullptr);
        EXPECT_EQ(Narrow(name), "CryptoAlgorithm");
        EXPECT_EQ(Narrow(help), "Encryption Algorithms");
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(alias->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->typekind, TKIND_ALIAS);
        com::ComPtr<ITypeInfo> aliased;
        // hreftype shares a union with other members and is meaningful only for VT_USERDEFINED, so
        // vt is tested first. The handle is resolved through the type info that supplied it.
        if (attributes->tdescAlias.vt == VT_USERDEFINED &&
            SUCCEEDED(alias->GetRefTypeInfo(attributes->tdescAlias.hreftype, aliased.Put()))) {
            com::Bstr aliasedName;
            aliased->GetDocumentation(MEMBERID_NIL, aliasedName.Put(), nullptr, nullptr, nullptr);
            EXPECT_EQ(Narrow(aliasedName), "CryptoAlogrithm");
        } else {
            ADD_FAILURE() << "CryptoAlgorithm does not name the enumeration";
        }
        alias->ReleaseTypeAttr(attributes);
    }
    CoUninitialize();
}

}  // namespace

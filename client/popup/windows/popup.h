// The COM class Popup. The browser view makes one object the external object of every
// page it shows, so that the server's pages can signal the client ("restart": the
// client's event sinks hear OnRestart and the client's window closes); other COM
// clients create the class by its ProgID, served by the running client.
#pragma once

#include "vlpopup.h"

#include <com/ClassFactory.h>
#include <com/ConnectionPoint.h>
#include <com/Object.h>

#include <ocidl.h>

#include <cstddef>

class CPopup final : public com::AutomationObject<CPopup, IPopup>,
                     public com::ConnectionPointContainer,
                     public IObjectWithSite {
public:
    static constexpr SHORT kRestartEvent = 1;
    static constexpr DISPID kOnRestart = 1;

    CPopup();

    // IUnknown, for every interface of the object.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return ControllingUnknown()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

    // IPopup
    STDMETHODIMP get_HWND(LONG* value) override;
    STDMETHODIMP put_HWND(LONG value) override;
    STDMETHODIMP DoEvent(SHORT eventId) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* site) override;
    STDMETHODIMP GetSite(REFIID iid, void** site) override;

protected:
    HRESULT QueryExtraInterface(REFIID iid, void** out) override;
    void FinalRelease() override;

private:
    com::ConnectionPoint events_;
    com::ComPtr<IUnknown> site_;
    LONG windowHandle_ = 0;
};

// The classes this program serves (Popup), and their registry entries.
const com::ClassEntry* ServerClasses(size_t* count);
// The class and type library entries of the program file, written or removed.
HRESULT RegisterServer();
HRESULT UnregisterServer();

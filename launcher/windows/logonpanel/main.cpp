// logonpanel: the station's logon settings dialog (automatic logon and station shell).
#include "SecretStore.h"
#include "ShellSettingsDialog.h"

#include <objbase.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CoInitialize(nullptr);
    {
        LsaSecretStore secrets;
        ShellSettingsDialog dialog(secrets);
        dialog.DoModal(GetActiveWindow());
    }
    CoUninitialize();
    return 0;
}

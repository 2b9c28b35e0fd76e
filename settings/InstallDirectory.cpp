// Where the product is installed: recorded by the installer, copied into the product's own
// profile file, and used to build the paths of the sound and the sheets.
#include "../saver/SaverWindow.h"

namespace {
const char kSection[] = "Config";
const char kInstallerFile[] = "KUMORINE2.INI";
const char kInstallerKey[] = ".\\InstallDirectory";
const char kProductKey[] = "InstallDirectory";
const char kDefaultInstallDir[] = "c:\\Program Files\\kumorine2";
// The product's own profile file. Its name is the system's own text: UTF-8 on Linux, and code
// page 932 in the Windows build, whose compiler writes narrow literals in that code page.
const char kProductFile[] = "ぽかぽか星時計 月森ちびキャラ.INI";

// The install directory: at most 200 characters and the terminator. A longer value is cut.
char installDirectoryBuffer[201];

void CopyToBuffer(LPCSTR text) { lstrcpynA(installDirectoryBuffer, text, (int)sizeof installDirectoryBuffer); }
}  // namespace

void SaverWindow::ResolveInstallDirectory() {
    CWinApp* app = AfxGetApp();
    app->m_pszProfileName = kInstallerFile;
    CopyToBuffer(app->GetProfileString(kSection, kInstallerKey, kDefaultInstallDir));

    app->m_pszProfileName = kProductFile;
    app->WriteProfileString(kSection, kProductKey, installDirectoryBuffer);
    CopyToBuffer(app->GetProfileString(kSection, kProductKey, kDefaultInstallDir));
    installDir = installDirectoryBuffer;

    size_t length = strlen(installDirectoryBuffer);
    if (length > 0 && installDirectoryBuffer[length - 1] == '\\') endsInBackslash = 1;
    // The product file stays the profile file until the process ends.
}

AssetPath SaverWindow::BuildAssetPath(const char* relativePath) const {
    AssetPath path;
    snprintf(path.text, sizeof path.text, "%s%s%s", installDir, endsInBackslash ? "" : "\\", relativePath);
    return path;
}

// The settings store: the settings file's keys, and where the product is installed (recorded by
// the installer, copied into the product's own profile file, and used to build the paths of the
// sound and the sheets).
#include "SettingsStore.h"

namespace {
// Every key the system reads or writes lies in this section, in each of its three files.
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

const SettingKey& KeyOf(int SaverSettings::*setting) {
    for (const SettingKey& key : kSettingKeys)
        if (key.setting == setting) return key;
    return kSettingKeys[0];
}
}  // namespace

// The dialog reads them in the record's order and writes the size before the count; a new
// settings file lists the keys in the write order.
const SettingKey kSettingKeys[kSettingCount] = {
    {"CheckSound", &SaverSettings::CheckSound, 0, 0},
    {"GirlNum", &SaverSettings::GirlNum, 1, 2},
    {"Background", &SaverSettings::Background, 2, 3},
    {"GirlSize", &SaverSettings::GirlSize, 3, 1},
    {"GirlSpeed", &SaverSettings::GirlSpeed, 4, 4},
};

int ReadSetting(CWinApp& app, int SaverSettings::*setting) {
    return (int)app.GetProfileInt(kSection, KeyOf(setting).name, 1);
}

void ReadSettings(CWinApp& app, SaverSettings* settings, int SaverSettings::*skip) {
    for (int order = 0; order < kSettingCount; ++order)
        for (const SettingKey& key : kSettingKeys)
            if (key.readOrder == order && key.setting != skip) settings->*key.setting = ReadSetting(app, key.setting);
}

void WriteSettings(CWinApp& app, const SaverSettings& settings) {
    for (int order = 0; order < kSettingCount; ++order)
        for (const SettingKey& key : kSettingKeys)
            if (key.writeOrder == order) app.WriteProfileInt(kSection, key.name, settings.*key.setting);
}

InstallDirectory ResolveInstallDirectory(CWinApp& app) {
    app.m_pszProfileName = kInstallerFile;
    CopyToBuffer(app.GetProfileString(kSection, kInstallerKey, kDefaultInstallDir));

    app.m_pszProfileName = kProductFile;
    app.WriteProfileString(kSection, kProductKey, installDirectoryBuffer);
    CopyToBuffer(app.GetProfileString(kSection, kProductKey, kDefaultInstallDir));

    size_t length = strlen(installDirectoryBuffer);
    // The product file stays the profile file until the process ends.
    return {installDirectoryBuffer, length > 0 && installDirectoryBuffer[length - 1] == '\\' ? 1 : 0};
}

AssetPath BuildAssetPath(const char* directory, int endsInBackslash, const char* relativePath) {
    AssetPath path;
    snprintf(path.text, sizeof path.text, "%s%s%s", directory, endsInBackslash ? "" : "\\", relativePath);
    return path;
}

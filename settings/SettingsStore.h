// The settings store: the five settings as one record, their keys in the settings file, and the
// install directory under which the sound and the sheets lie. Every access goes through the
// application object's profile operations, on the file it names at the moment of the call.
#pragma once
#include "../platform/framework/afx.h"

// The five persisted settings, 1 when missing.
struct SaverSettings {
    int CheckSound;
    int GirlNum;
    int Background;
    int GirlSize;
    int GirlSpeed;
};

// One key of the settings file: its name, the setting it holds, and where it comes when the
// settings dialog reads the keys and when it writes them.
struct SettingKey {
    const char* name;
    int SaverSettings::*setting;
    int readOrder;
    int writeOrder;
};

constexpr int kSettingCount = 5;
// In the record's order.
extern const SettingKey kSettingKeys[kSettingCount];

// One setting, read from the settings file.
int ReadSetting(CWinApp& app, int SaverSettings::*setting);
// Reads the settings in the keys' read order into `settings`, all but `skip` (one already read).
void ReadSettings(CWinApp& app, SaverSettings* settings, int SaverSettings::*skip = nullptr);
// Writes the five settings in the keys' write order.
void WriteSettings(CWinApp& app, const SaverSettings& settings);

// The longest full asset path: 200 for the directory, 1 for the backslash, 27 for the mask
// sheet's relative path, and the terminator.
constexpr int kAssetPathSize = 229;

struct AssetPath {
    char text[kAssetPathSize];
};

// The resolved install directory: its text (in a process-wide buffer) and whether it ends in a
// backslash.
struct InstallDirectory {
    const char* text;
    int endsInBackslash;
};

// Copies the installer's record of the install directory into the product's own file and reads
// it back from there. The product file stays the application's profile file afterwards.
InstallDirectory ResolveInstallDirectory(CWinApp& app);
// The directory, one backslash unless it ends in one, and the relative path.
AssetPath BuildAssetPath(const char* directory, int endsInBackslash, const char* relativePath);

// install-character on Linux: the folder ${XDG_DATA_HOME:-~/.local/share}/chibisaver/character,
// laid out as an install directory (SSaver/tgd/8bit/mofcb.tgd and mofcb_m.tgd,
// SSaver/wave/psx_mofu.wav), and KUMORINE2.INI in the saver's settings directory naming it as
// [Config] .\InstallDirectory, the key through which the saver finds its install directory.
//
// Everything that can be refused is looked at before anything is written: the picture, the
// tune, the folder's name and the settings directory. The files are written whole or not at
// all, and the installer file is changed through the platform's profile write, which replaces it
// atomically and keeps its other sections and keys byte for byte.
#include "InstallCharacter.h"
#include "SheetImage.h"

#include "platform/posix/paths.h"
#include "platform/win32.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char kInstallerFile[] = "KUMORINE2.INI";
const char kInstallerKey[] = ".\\InstallDirectory";
// The saver's own install directory, where its package puts her (the default it reads).
const char kDefaultInstallDirectory[] = "c:\\Program Files\\kumorine2";
// The saver keeps at most this many bytes of its install directory.
constexpr size_t kMaxInstallDirectory = 200;

int Fail(const std::string& what, const std::string& reason) {
    fprintf(stderr, "tgdtool: %s: %s\n", what.c_str(), reason.c_str());
    return 1;
}

bool IsWave(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 12 && memcmp(bytes.data(), "RIFF", 4) == 0 && memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

// ${XDG_DATA_HOME:-$HOME/.local/share}/chibisaver/character.
std::string CharacterFolder() {
    std::string base = PosixUserBaseDirectory("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base + "/chibisaver/character";
}

// Why the saver could not read `folder` back from the installer file as it was written, or
// nothing: the value is read cut to its buffer, trimmed of blanks and of matching quotes, and
// its backslashes are the platform's separators.
const char* UnusableFolder(const std::string& folder) {
    if (folder.size() > kMaxInstallDirectory) return "its name is longer than the 200 bytes the saver keeps";
    if (folder.find_first_of("\\\r\n") != std::string::npos) return "its name holds a backslash or a line break";
    const char first = folder.front(), last = folder.back();
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return "its name begins or ends with a blank";
    if (folder.size() >= 2 && (first == '"' || first == '\'') && last == first) return "its name is in quotes";
    return nullptr;
}

// Whether the settings directory can take the installer file: a directory that only this user
// can change (or none yet, which the platform makes so), and the file, where it is, one this
// user may read and replace. `why` says what is wrong otherwise.
bool SettingsUsable(const std::string& dir, std::string* why) {
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0 && !PosixOwnDirectory(dir, why)) {
        *why = "the settings directory " + dir + " is not safe to use (" + *why + ")";
        return false;
    }
    const std::string file = dir + "/" + kInstallerFile;
    if (stat(file.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || access(file.c_str(), R_OK | W_OK) != 0) {
        *why = file + " cannot be read and replaced (it may be read-only)";
        return false;
    }
    return true;
}

// Makes `dir` and the directories above it that are missing, private as the user's data
// directories are made; `made` gets the ones it made, outermost first.
bool MakeDirectories(const std::string& dir, std::vector<std::string>* made, std::string* error) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = dir + ": " + strerror(ENOTDIR);
        return false;
    }
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash), made, error)) return false;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = dir + ": " + strerror(errno);
        return false;
    }
    made->push_back(dir);
    return true;
}

void RemoveMade(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

std::string InstallDirectoryNamed() {
    char value[4096];
    GetPrivateProfileStringA("Config", kInstallerKey, "", value, sizeof value, kInstallerFile);
    return value;
}

}  // namespace

int InstallCharacter(const CharacterFiles& files) {
    std::vector<uint8_t> tune;
    std::string error;
    std::string tuneName = files.tune;
    if (tuneName.empty()) {
        tuneName = PosixMapPath(std::string(kDefaultInstallDirectory) + "\\SSaver\\wave\\psx_mofu.wav");
        char resolved[PATH_MAX];
        if (realpath(tuneName.c_str(), resolved)) tuneName = resolved;
        if (!ReadWholeFile(tuneName, &tune, &error))
            return Fail(tuneName, error + " (her own tune, which the character gets without --tune FILE.wav)");
    } else if (!ReadWholeFile(tuneName, &tune, &error)) {
        return Fail(tuneName, error);
    }
    if (!IsWave(tune)) return Fail(tuneName, "not a WAV file (it does not begin with RIFF ... WAVE)");

    const std::string folder = CharacterFolder();
    if (folder.empty())
        return Fail("install-character", "no home directory (HOME is unset and the password database has none)");
    if (const char* why = UnusableFolder(folder))
        return Fail(folder, std::string("the saver could not find it: ") + why);
    const std::string settings = PosixSettingsDirectoryName();
    if (settings.empty()) return Fail("install-character", "no settings directory (no home directory)");
    std::string why;
    if (!SettingsUsable(settings, &why)) return Fail(settings + "/" + kInstallerFile, why);

    std::vector<std::string> made;
    const std::string sheets = folder + "/SSaver/tgd/8bit", wave = folder + "/SSaver/wave";
    if (!MakeDirectories(sheets, &made, &error) || !MakeDirectories(wave, &made, &error)) {
        RemoveMade(made);
        return Fail("install-character", error);
    }
    const std::vector<OutputFile> outputs = {
        {sheets + "/mofcb.tgd", &files.image}, {sheets + "/mofcb_m.tgd", &files.mask}, {wave + "/psx_mofu.wav", &tune}};
    std::string failed;
    if (!WriteWholeFiles(outputs, &failed, &error)) {
        RemoveMade(made);
        return Fail(failed, error);
    }
    if (!WritePrivateProfileStringA("Config", kInstallerKey, folder.c_str(), kInstallerFile) ||
        InstallDirectoryNamed() != folder)
        return Fail(settings + "/" + kInstallerFile, "cannot be written: the saver still shows what it showed");
    const std::string note = files.note.empty() ? "" : " (" + files.note + ")";
    const std::string with = files.tune.empty() ? "her own tune" : "the tune " + files.tune;
    printf(
        "%s%s: installed in %s with %s; %s/%s points the saver there (tgdtool install-character --default goes "
        "back to her)\n",
        files.picture.c_str(), note.c_str(), folder.c_str(), with.c_str(), settings.c_str(), kInstallerFile);
    return 0;
}

int RestoreDefaultCharacter() {
    const std::string settings = PosixSettingsDirectoryName();
    if (settings.empty()) return Fail("install-character", "no settings directory (no home directory)");
    const std::string file = settings + "/" + kInstallerFile;
    struct stat st;
    const std::string named = stat(file.c_str(), &st) == 0 ? InstallDirectoryNamed() : std::string();
    if (named.empty()) {
        printf("she is the saver's character already: %s names no folder of another\n", file.c_str());
        return 0;
    }
    std::string why;
    if (!SettingsUsable(settings, &why)) return Fail(file, why);
    if (!WritePrivateProfileStringA("Config", kInstallerKey, nullptr, kInstallerFile) ||
        !InstallDirectoryNamed().empty())
        return Fail(file, "cannot be written: the saver still shows the character of " + named);
    // A file that held nothing but the pointer goes with it, as if it had never been made.
    std::vector<uint8_t> left;
    if (ReadWholeFile(file, &left, &why)) {
        std::string text(left.begin(), left.end());
        for (const char* blank : {"\r", "\n", " ", "\t"})
            for (size_t at; (at = text.find(blank)) != std::string::npos;) text.erase(at, 1);
        if (text == "[Config]") unlink(file.c_str());
    }
    printf("she is the saver's character again; %s is left as it is\n", named.c_str());
    return 0;
}

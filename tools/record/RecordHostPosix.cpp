/*
 * Stands in for a Windows machine with a headless screen and ordinary POSIX file calls.
 * PrepareScreen has to come before DrawDesktop, which writes straight into that screen's pixels.
 * The directory functions work as a set: MakeTemporaryDirectory creates a directory,
 * CopyDirectoryFiles fills it, UseWindowsDirectory points the platform layer at it, and
 * RemoveDirectoryTree clears it away. No state is kept here; the screen and the directory override
 * live in the platform layer.
 */
#include "RecordHost.h"

#include "PictureFiles.h"

#include "platform/posix/headless.h"
#include "platform/posix/paths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace record_host {

bool PrepareScreen(int width, int height, int64_t seed, std::string*) {
    headless::Install(width, height, seed);
    return true;
}

bool DrawDesktop(const std::string& file, std::string* error) {
    Picture picture;
    if (!ReadPicture(file, &picture, error)) return false;
    // At (0, 0), clipped to the screen; a smaller picture leaves the rest of the screen black.
    SurfaceView screen = headless::Screen();
    // Only the overlap is copied, so neither side's rows are overrun: an 800x600 picture on a
    // 1024x768 screen gives 600 rows of 800 pixels.
    const int width = std::min(screen.width, picture.width), height = std::min(screen.height, picture.height);
    for (int y = 0; y < height; ++y)
        std::copy(picture.pixels.begin() + (ptrdiff_t)y * picture.width,
                  picture.pixels.begin() + (ptrdiff_t)y * picture.width + width, screen.Row(y));
    return true;
}

bool UseWindowsDirectory(const std::string& dir, std::string* error) {
    // stat follows symbolic links, so a link to a directory is accepted. On failure the override
    // stays as it was.
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "windows directory '" + dir + "' is not a directory";
        return false;
    }
    SetWindowsDirectoryOverride(dir);
    return true;
}

std::string WindowsDirectory() { return PosixWindowsDirectory(); }

std::string MakeTemporaryDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chibisaver-record-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated buffer.
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return std::string();
    return buffer.data();
}

bool CopyDirectoryFiles(const std::string& from, const std::string& to) {
    DIR* d = opendir(from.c_str());
    // A missing source counts as an empty one and succeeds.
    if (!d) return errno == ENOENT;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string src = from + "/" + name, dst = to + "/" + name;
        struct stat st;
        // lstat does not follow links, so links are skipped along with subdirectories.
        if (lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
        int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in < 0 || out < 0) {
            ok = false;
        } else {
            char buffer[65536];
            ssize_t n;
            while ((n = read(in, buffer, sizeof buffer)) > 0)
                if (write(out, buffer, (size_t)n) != n) {
                    ok = false;
                    break;
                }
            // A negative count is a read error; zero is the normal end of the file.
            if (n < 0) ok = false;
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
    closedir(d);
    return ok;
}

void RemoveDirectoryTree(const std::string& dir) {
    if (dir.empty()) return;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = dir + "/" + name;
            struct stat st;
            // lstat again: a link to a directory is unlinked itself, and what it points to is not
            // entered.
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveDirectoryTree(path);
            else unlink(path.c_str());
        }
        closedir(d);
    }
    // Comes last because rmdir removes only an empty directory.
    rmdir(dir.c_str());
}

bool MakeDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return true;
    return false;
}

}  // namespace record_host

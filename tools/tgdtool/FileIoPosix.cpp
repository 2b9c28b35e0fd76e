// Whole files for tgdtool on Linux: written through a temporary file and a rename, so a reader
// never sees half a file; devices, pipes and links are written through instead of replaced.
#include "SheetImage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = fd < 0 ? strerror(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    close(fd);
    return true;
}

namespace {

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // A device, a pipe or a link is written through, never replaced by a new file.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = fd >= 0 && WriteAll(fd, bytes);
        if (!ok) *error = strerror(errno ? errno : EIO);
        if (fd >= 0 && close(fd) != 0 && ok) {
            ok = false;
            *error = strerror(errno);
        }
        return ok;
    }
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    bool ok = WriteAll(fd, bytes) && fchmod(fd, 0666 & ~mask) == 0;
    if (!ok) *error = strerror(errno ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = false;
        *error = strerror(errno);
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        *error = strerror(errno);
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

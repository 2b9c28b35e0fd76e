// Whole files for tgdtool on Linux: written through temporary files and renames, so a reader
// never sees half a file; devices, pipes and links are written through instead of replaced.
#include "SheetImage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads one regular file whole into memory, and writes a set of files in phases, so that a failure
// while preparing them leaves the targets as they were. WriteWholeFiles runs Stage over the
// outputs, then WriteThrough on targets opened directly, then the renames, then a cleanup pass. A
// Staged entry carries an output between those phases and holds what is still to be unlinked or
// closed.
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

// One write may take only part of the bytes, so the loop goes on from where the last one stopped.
// A write of zero counts as failure, or the loop might never end.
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

// One output on its way: a temporary file to rename into place, or, for a device, a pipe or a
// link, the target itself opened for writing through.
struct Staged {
    std::string temporary;
    int through = -1;
};

bool Stage(const OutputFile& file, Staged* staged, std::string* error) {
    struct stat st;
    // lstat looks at a link itself, not at its target, so a link counts as not regular and a
    // rename never replaces it.
    if (lstat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = strerror(EISDIR);
            return false;
        }
        // Opened now, written only once every other output is staged.
        staged->through = open(file.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (staged->through < 0) *error = strerror(errno);
        return staged->through >= 0;
    }
    std::string temporary = file.path + ".tmp-XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    // Recorded before the first write, so the cleanup in WriteWholeFiles can unlink the file if a
    // later step fails.
    staged->temporary = temporary;
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
    // private to its owner; with a mask of 022, fchmod makes it 0644.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = WriteAll(fd, *file.bytes) && fchmod(fd, 0666 & ~mask) == 0;
    if (!ok) *error = strerror(errno ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = false;
        *error = strerror(errno);
    }
    return ok;
}

bool WriteThrough(int fd, const std::vector<uint8_t>& bytes, std::string* error) {
    struct stat st;
    errno = 0;
    // A link can lead to a regular file, which is emptied first or the tail of a longer old file
    // would remain.
    bool ok = fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ftruncate(fd, 0) == 0) && WriteAll(fd, bytes);
    if (!ok) *error = strerror(errno ? errno : EIO);
    return ok;
}

}  // namespace

bool WriteWholeFiles(const std::vector<OutputFile>& files, std::string* failed, std::string* error) {
    std::vector<Staged> staged(files.size());
    size_t k = 0;
    bool ok = true;
    for (; k < files.size() && ok; ++k) ok = Stage(files[k], &staged[k], error);
    if (ok) {
        // These writes come before the renames, so a failure here leaves the targets of the
        // renames untouched.
        for (k = 0; k < files.size() && ok; ++k)
            if (staged[k].through >= 0) ok = WriteThrough(staged[k].through, *files[k].bytes, error);
        for (k = 0; k < files.size() && ok; ++k)
            if (!staged[k].temporary.empty()) {
                ok = rename(staged[k].temporary.c_str(), files[k].path.c_str()) == 0;
                if (ok) staged[k].temporary.clear();
                else *error = strerror(errno);
            }
    }
    // The loops step k once more after a failure, so k - 1 is the file that failed.
    if (!ok) *failed = files[k - 1].path;
    for (Staged& s : staged) {
        if (!s.temporary.empty()) unlink(s.temporary.c_str());
        if (s.through >= 0 && close(s.through) != 0 && ok) {
            ok = false;
            *error = strerror(errno);
        }
    }
    return ok;
}

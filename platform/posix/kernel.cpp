// KERNEL on Linux: the handle table, the named guard, files, memory blocks, module information,
// the command line and strings.
#include "backend.h"
#include "paths.h"
#include "state.h"
#include "win32/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {
// Per thread, as the platform keeps it.
thread_local DWORD lastError = 0;
}  // namespace

struct MutexObject {
    std::string name;
    int fd = -1;      // the lock file, locked while this process holds the guard
    bool owner = false;
    int references = 0;
};

struct KernelObject {
    enum Kind { File, Mutex } kind;
    int fd = -1;
    std::shared_ptr<MutexObject> mutex;
};

struct MemoryBlock {
    size_t size = 0;
    unsigned char* data = nullptr;
    int locks = 0;
};

struct KernelState {
    std::map<uintptr_t, KernelObject> handles;
    uintptr_t next = 0x100;
    std::map<std::string, std::weak_ptr<MutexObject>> mutexes;
    // The blocks that exist, as the platform's handle table knows them: a handle that is not one
    // of them is refused instead of being followed.
    std::set<MemoryBlock*> blocks;

    ~KernelState() {
        // The files and the guards' lock files close, so a later platform of this process can take
        // the guards again.
        for (auto& [h, object] : handles) {
            if (object.kind == KernelObject::File) close(object.fd);
            else if (object.mutex && object.mutex->fd >= 0) close(object.mutex->fd), object.mutex->fd = -1;
        }
        for (MemoryBlock* block : blocks) {
            free(block->data);
            delete block;
        }
    }
};

namespace {

KernelState& K() { return Platform().kernel.Get(); }

// The command line belongs to the process, which has one from its start to its end.
std::string& CommandLine() {
    static auto* line = new std::string;
    return *line;
}

HANDLE AddHandle(KernelObject object) {
    auto& k = K();
    k.next += 4;
    k.handles[k.next] = std::move(object);
    return (HANDLE)k.next;
}

KernelObject* FindHandle(HANDLE h) {
    auto& handles = K().handles;
    auto it = handles.find((uintptr_t)h);
    return it == handles.end() ? nullptr : &it->second;
}

// The places of the lock file that stands for a named guard, in the order they are tried:
// the runtime directory when only this user can change it, then the Windows directory (the user's own
// settings directory). The user's id is part of the name, so another user's guard is never
// taken for ours.
std::vector<std::string> LockPathsFor(const std::string& name) {
    std::string file = "/chibisaver-" + std::to_string(geteuid()) + "-";
    for (char c : name) file += (c == '/' || c == '\\' || c == 0) ? '_' : c;
    file += ".lock";
    std::vector<std::string> paths;
    // The same place whether or not a daemon's filtered environment dropped XDG_RUNTIME_DIR, so
    // that every settings process of the user finds the one guard.
    std::string runtime = PosixRuntimeDirectory();
    if (!runtime.empty()) paths.push_back(runtime + file);
    std::string settings = PosixWindowsDirectory();
    if (!settings.empty() && (paths.empty() || paths[0] != settings + file)) paths.push_back(settings + file);
    return paths;
}

// The lock file at `path` when it is a regular file of ours; -1 otherwise (a link, a directory
// or a pipe planted there, or a file that cannot be made).
int OpenLockFile(const std::string& path, bool create) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// The guard is a write lock on the whole lock file, owned by the open file (not the process, so
// no other descriptor of ours drops it; the kernel drops it when the process ends). Taking it
// is the test and the hold in one step, and looking never takes it: a look can never make
// another process's take fail.
// The browser's file system keeps no locks between runs (each run is alone in its module): there
// the plain locks, which it grants at once and reports free, stand in for the open-file ones.
#ifdef __EMSCRIPTEN__
constexpr int kSetLock = F_SETLK, kGetLock = F_GETLK;
#else
constexpr int kSetLock = F_OFD_SETLK, kGetLock = F_OFD_GETLK;
#endif

struct flock WholeFile() {
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

bool TakeLock(int fd) {
    struct flock lock = WholeFile();
    return fcntl(fd, kSetLock, &lock) == 0;
}

bool LockedByAnother(int fd) {
    struct flock lock = WholeFile();
    return fcntl(fd, kGetLock, &lock) == 0 && lock.l_type != F_UNLCK;
}

MemoryBlock* FindBlock(HGLOBAL h) {
    auto& blocks = K().blocks;
    auto it = blocks.find((MemoryBlock*)h);
    return it == blocks.end() ? nullptr : *it;
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

BOOL CloseHandle(HANDLE h) {
    KernelObject* object = FindHandle(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind == KernelObject::File) {
        close(object->fd);
    } else if (object->mutex && --object->mutex->references == 0) {
        // The last handle of the guard in this process: it disappears.
        if (object->mutex->fd >= 0) close(object->mutex->fd);
        K().mutexes.erase(object->mutex->name);
    }
    K().handles.erase((uintptr_t)h);
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    auto& k = K();
    std::string key = name ? name : "";
    std::shared_ptr<MutexObject> mutex;
    if (!key.empty()) {
        auto it = k.mutexes.find(key);
        if (it != k.mutexes.end()) mutex = it->second.lock();
    }
    DWORD error = ERROR_SUCCESS;
    if (!mutex) {
        mutex = std::make_shared<MutexObject>();
        mutex->name = key;
        if (!key.empty()) {
            int fd = -1;
            for (const std::string& path : LockPathsFor(key))
                if ((fd = OpenLockFile(path, true)) >= 0) break;
            if (fd < 0) {
                fprintf(stderr, "chibisaver: the guard %s cannot be made: no directory of ours takes its lock file\n",
                        key.c_str());
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            if (TakeLock(fd)) {
                mutex->fd = fd;
                mutex->owner = true;
            } else {
                // Another process holds it: we get a handle to the existing guard.
                close(fd);
                error = ERROR_ALREADY_EXISTS;
            }
            k.mutexes[key] = mutex;
        }
    } else {
        error = ERROR_ALREADY_EXISTS;
    }
    ++mutex->references;
    KernelObject object{KernelObject::Mutex, -1, mutex};
    HANDLE h = AddHandle(object);
    SetLastError(error);
    return h;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto& k = K();
    auto it = k.mutexes.find(name);
    std::shared_ptr<MutexObject> mutex = it != k.mutexes.end() ? it->second.lock() : nullptr;
    if (!mutex) {
        // The guard exists when another process holds the lock in any of its places.
        bool held = false;
        for (const std::string& path : LockPathsFor(name)) {
            int fd = OpenLockFile(path, false);
            if (fd < 0) continue;
            held = LockedByAnother(fd);
            close(fd);
            if (held) break;
        }
        if (!held) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        mutex = std::make_shared<MutexObject>();
        mutex->name = name;
        k.mutexes[name] = mutex;
    }
    ++mutex->references;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(KernelObject{KernelObject::Mutex, -1, mutex});
}

BOOL ReleaseMutex(HANDLE h) {
    // Nothing here is ever owned in the waiting sense, so there is nothing to release.
    KernelObject* object = FindHandle(h);
    SetLastError(object && object->kind == KernelObject::Mutex ? 288 /* not owner */ : ERROR_INVALID_HANDLE);
    return FALSE;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
    if (!name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = PosixMapPath(name);
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) flags |= O_RDWR;
    else if (access & GENERIC_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    default:
        break;
    }
    // Not blocking, and only a regular file: a pipe or a device in a data file's place must not
    // hang the caller before anything is shown.
    int fd = open(path.c_str(), flags | O_NONBLOCK, 0600);
    if (fd < 0) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return AddHandle(KernelObject{KernelObject::File, fd, nullptr});
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    KernelObject* object = FindHandle((HANDLE)(INT_PTR)file);
    if (!object || object->kind != KernelObject::File) return HFILE_ERROR;
    int whence = origin == FILE_END ? SEEK_END : origin == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    off_t at = lseek(object->fd, offset, whence);
    if (at < 0 || at > 0x7FFFFFFF) return HFILE_ERROR;
    return (LONG)at;
}

LONG _hread(HFILE file, LPVOID buffer, LONG count) {
    KernelObject* object = FindHandle((HANDLE)(INT_PTR)file);
    if (!object || object->kind != KernelObject::File || count < 0 || (!buffer && count)) return HFILE_ERROR;
    LONG total = 0;
    while (total < count) {
        ssize_t n = read(object->fd, (char*)buffer + total, (size_t)(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return total ? total : HFILE_ERROR;
        if (n == 0) break;
        total += (LONG)n;
    }
    return total;
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    // A 32-bit process cannot have blocks of 2 GiB or more.
    if (bytes >= 0x80000000u) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = new MemoryBlock;
    block->size = bytes;
    if (bytes) {
        block->data = (unsigned char*)((flags & GMEM_ZEROINIT) ? calloc(1, bytes) : malloc(bytes));
        if (!block->data) {
            delete block;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    K().blocks.insert(block);
    return (HGLOBAL)block;
}

LPVOID GlobalLock(HGLOBAL h) {
    auto* block = FindBlock(h);
    if (!block || !block->data) return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    auto* block = FindBlock(h);
    if (!block || block->locks == 0) return FALSE;
    return --block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    auto* block = FindBlock(h);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    K().blocks.erase(block);
    free(block->data);
    delete block;
    return nullptr;
}

size_t GlobalSize(HGLOBAL h) {
    auto* block = FindBlock(h);
    return block ? block->size : 0;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    if (bytes >= 0x80000000u) return nullptr;
    void* p = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL h) {
    free(h);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) { return name ? nullptr : (HMODULE)(uintptr_t)0x400000; }

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::string path = PosixExecutablePath();
    DWORD n = (DWORD)std::min<size_t>(path.size(), size - 1);
    memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return n;
}

void PosixAnswerVersionRequest(int argc, char** argv) {
    // A Linux program says its version when asked; the Windows saver keeps its version in its
    // resources and knows no such word, so the answer comes before the command line is handed on.
    if (argc != 2 || !argv[1] || strcmp(argv[1], "--version") != 0) return;
    std::string path = PosixExecutablePath();
    size_t slash = path.rfind('/');
    printf("%s %s\n", path.c_str() + (slash == std::string::npos ? 0 : slash + 1), CHIBI_VERSION);
    exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
}

// Linux file systems keep no short names: an existing path is its own long form. As on Windows,
// a path that does not exist fails, and a buffer too small gives the size it needs.
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
    if (!shortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = PosixMapPath(shortPath);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    size_t length = strlen(shortPath);
    if (!longPath || size <= length) return (DWORD)(length + 1);
    memmove(longPath, shortPath, length + 1);
    return (DWORD)length;
}

// The program name as Windows would have written it. The rule that finds the command line's tail
// takes a name up to its first blank or control character, or a quoted one up to the next quote,
// without escapes; Windows file names hold neither, a Linux path may. So a name with any of them
// is quoted, and its quotes, which nothing could carry past that rule, are left out: the name is
// only ever skipped (the module's own path comes from the executable).
static std::string QuotedProgramName(const std::string& name) {
    bool plain = !name.empty();
    for (unsigned char c : name)
        if (c <= ' ' || c == '"') plain = false;
    if (plain) return name;
    std::string quoted = "\"";
    for (char c : name)
        if (c != '"') quoted += c;
    return quoted + '"';
}

void PosixProcessStart(int argc, char** argv) {
    // The command line the platform would have handed over: arguments with blanks or quotes are
    // quoted, the rest stand as they are.
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (i == 0) {
            line = QuotedProgramName(arg);
            continue;
        }
        line += ' ';
        bool quote = arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
        if (!quote) {
            line += arg;
            continue;
        }
        line += '"';
        size_t slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            if (c == '"') line.append(slashes * 2 + 1, '\\');
            else line.append(slashes, '\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, '\\');
        line += '"';
    }
    CommandLine() = line;
}

LPSTR GetCommandLineA(void) { return &CommandLine()[0]; }

DWORD GetTickCount(void) {
    if (HaveBackend()) return (DWORD)CurrentBackend().NowMs();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (DWORD)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

void Sleep(DWORD ms) {
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

LPSTR lstrcpynA(LPSTR to, LPCSTR from, int size) {
    if (!to || !from || size <= 0) return to;
    int i = 0;
    for (; i < size - 1 && from[i]; ++i) to[i] = from[i];
    to[i] = 0;
    return to;
}

// Private profile (INI) files on Linux.
//
// Users edit these files by hand, so reading follows the platform's rules for such files: section
// and key names ignore letter case, blanks around names and values do not count, a value in
// matching quotes loses them, the first of two equal keys or sections wins, and CRLF, LF and CR
// line ends all read. Where the documentation says nothing, the results are those of the
// platform itself (tests/oracle/profile_oracle.cpp prints them).
//
// A write changes only the one line it concerns, or inserts one: every other byte of the file
// stays as it was, in the file's own line-end style. The new text goes to a temporary file in the
// same directory, is flushed to disk and renamed over the old file, so a crash at any moment
// leaves either the old file or the new one, never a mixture.
#include "paths.h"
#include "win32/kernel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// A value written in matching quotes, single or double, stands for the text between them.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

struct Line {
    enum Kind { Blank, Section, Entry } kind = Blank;
    size_t begin = 0;    // first byte of the line
    size_t end = 0;      // end of its text, before the line end
    size_t next = 0;     // first byte of the following line
    std::string name;    // the section's or the key's name, trimmed
    bool hasValue = false;
    std::string value;   // the trimmed value, quotes still on
    size_t valueAt = 0;  // where the trimmed value begins (entries with '=')
    size_t equalsAt = 0;
};

struct Document {
    std::string text;
    std::vector<Line> lines;
    bool unreadable = false;  // there, but it could not be read: a write must not replace it
};

Line ParseLine(const std::string& text, size_t begin, size_t end) {
    Line line;
    line.begin = begin;
    line.end = end;
    size_t first = begin, last = end;
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    if (first == last) return line;
    if (text[first] == '[') {
        // The name runs to the last ']' of the line: "[a]b]" names "a]b"; what follows is ignored.
        // Searches stay inside the line, so that reading a file costs its length, not its square.
        size_t close = last - 1;
        while (close > first && text[close] != ']') --close;
        if (close > first) {
            line.kind = Line::Section;
            line.name = Trim(text.substr(first + 1, close - first - 1));
            return line;
        }
    }
    // Everything else is an entry, comments among them: a line beginning with ';' is a key whose
    // name begins with ';', which no listing of keys shows. A line without '=' names a key that
    // has no value, so reading it gives the default.
    line.kind = Line::Entry;
    size_t equals = first;
    while (equals < last && text[equals] != '=') ++equals;
    if (equals == last) {
        line.name = text.substr(first, last - first);
        return line;
    }
    line.hasValue = true;
    line.equalsAt = equals;
    line.name = Trim(text.substr(first, equals - first));
    size_t value = equals + 1;
    while (value < last && IsBlank(text[value])) ++value;
    line.valueAt = value;
    line.value = text.substr(value, last - value);
    return line;
}

void ParseDocument(Document* doc) {
    const std::string& t = doc->text;
    doc->lines.clear();
    size_t at = 0;
    if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a UTF-8 byte order mark stays, unread
    while (at < t.size()) {
        size_t end = at;
        while (end < t.size() && t[end] != '\r' && t[end] != '\n') ++end;
        size_t next;
        if (end == t.size()) {
            next = end;
        } else {
            next = end + 1;
            if (t[end] == '\r' && next < t.size() && t[next] == '\n') ++next;
        }
        Line line = ParseLine(t, at, end);
        line.next = next;
        doc->lines.push_back(std::move(line));
        at = next;
    }
}

// The lines of the first section of that name: [first, last). The lines before the first header
// form a section without a name.
bool FindSection(const Document& doc, const std::string& name, size_t* first, size_t* last) {
    bool inside = name.empty();
    size_t start = 0;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind != Line::Section) continue;
        if (inside) {
            *first = start;
            *last = i;
            return true;
        }
        if (SameName(doc.lines[i].name, name)) {
            inside = true;
            start = i + 1;
        }
    }
    if (!inside) return false;
    *first = start;
    *last = doc.lines.size();
    return true;
}

const Line* FindEntry(const Document& doc, size_t first, size_t last, const std::string& key) {
    for (size_t i = first; i < last; ++i)
        if (doc.lines[i].kind == Line::Entry && SameName(doc.lines[i].name, key)) return &doc.lines[i];
    return nullptr;
}

std::string ProfileName(LPCSTR fileName) { return fileName && *fileName ? fileName : "win.ini"; }

Document LoadDocument(const std::string& path) {
    Document doc;
    // Not blocking: a pipe in the file's place must not hang the caller.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        doc.unreadable = errno != ENOENT && errno != ENOTDIR;
        return doc;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        doc.unreadable = true;
        return doc;
    }
    char buffer[65536];
    if (st.st_size > 0) doc.text.reserve((size_t)st.st_size);
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) doc.unreadable = true;
        if (n <= 0) break;
        doc.text.append(buffer, (size_t)n);
    }
    close(fd);
    if (doc.unreadable) {
        doc.text.clear();
        return doc;
    }
    ParseDocument(&doc);
    return doc;
}

// Copies text into the caller's buffer, cut to fit: the result is what was copied.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return (DWORD)n;
}

// Copies a list of names, each ended by a null, the list ended by one more. When it does not fit,
// the last name that fits is cut and followed by two nulls, and the result is size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    list += '\0';
    if (list.size() <= size) {
        memcpy(buffer, list.data(), list.size());
        return (DWORD)list.size() - 1;
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// The default as the platform hands it back: blanks at its end go (all but its first character)
// and matching quotes come off.
std::string PrepareDefault(LPCSTR defaultValue) {
    std::string text = defaultValue ? defaultValue : "";
    while (text.size() > 1 && text.back() == ' ') text.pop_back();
    return Unquote(text);
}

std::string LineEndOf(const std::string& text) {
    size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

bool HasLineBreak(LPCSTR text) { return text && strpbrk(text, "\r\n") != nullptr; }

// Whether the file itself may be written: the kernel lets this user write it, and its mode grants
// writing to the class the user falls in. The second test holds for root as well, whom the kernel
// lets write anything: a settings file made read-only stays as it is, as the platform's
// read-only attribute holds for an administrator. Replacing it needs only the directory's
// permission, so without this test a read-only file would be rewritten.
bool FileWritable(const std::string& path, const struct stat& st) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    mode_t bit = S_IWOTH;
    if (st.st_uid == geteuid()) {
        bit = S_IWUSR;
    } else {
        std::vector<gid_t> groups(64);
        int n = getgroups((int)groups.size(), groups.data());
        bool member = st.st_gid == getegid();
        for (int i = 0; i < n && !member; ++i) member = groups[(size_t)i] == st.st_gid;
        if (member) bit = S_IWGRP;
    }
    return (st.st_mode & bit) != 0;
}

// Replaces the file by `text`: a temporary file in the same directory, flushed, renamed over the
// old one. A file we create is 0600; an existing file keeps its mode. A symbolic link stays and
// the file it points to is replaced.
bool ReplaceFile(const std::string& path, const std::string& text) {
    std::string target = path;
    struct stat st;
    bool existed = false;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target = resolved;
    }
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        if (!FileWritable(target, st)) {
            errno = EACCES;
            return false;
        }
        existed = true;
    }
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back(0);
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    if (existed) ok = fchmod(fd, st.st_mode & 07777) == 0;
    size_t written = 0;
    while (ok && written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += (size_t)n;
    }
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temporary.data(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.data());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// Holds writers to one directory apart, so that two processes writing profile files there at
// once cannot lose each other's changes. Advisory: readers never wait.
// While it is held, no other writer works in the directory, so a temporary file of this file's
// name can only be left over from a writer that died: it is removed.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& path) {
        size_t slash = path.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        int locked;
        while ((locked = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) return;
        const std::string prefix = "." + base + ".";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                    unlinkat(fd_, name.c_str(), 0);
            }
            closedir(d);
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) close(fd_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    Document doc = LoadDocument(PosixProfileReadPath(ProfileName(fileName)));

    if (!section) {
        std::vector<std::string> names;
        for (const auto& line : doc.lines)
            if (line.kind == Line::Section && !line.name.empty()) names.push_back(line.name);
        return CopyList(names, buffer, size);
    }

    size_t first = 0, last = 0;
    bool haveSection = FindSection(doc, Trim(section), &first, &last);
    if (!key) {
        std::vector<std::string> names;
        for (size_t i = first; haveSection && i < last; ++i) {
            const Line& line = doc.lines[i];
            if (line.kind == Line::Entry && line.hasValue && line.name.compare(0, 1, ";") != 0)
                names.push_back(line.name);
        }
        DWORD n = CopyList(names, buffer, size);
        // When no name makes it into the buffer, the caller gets the default instead.
        return n ? n : CopyOut(PrepareDefault(defaultValue), buffer, size);
    }

    const Line* entry = haveSection ? FindEntry(doc, first, last, Trim(key)) : nullptr;
    if (entry && entry->hasValue) return CopyOut(Unquote(entry->value), buffer, size);
    return CopyOut(PrepareDefault(defaultValue), buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    // The platform reads the value as text of at most 29 characters first; an empty value gives
    // the default.
    char text[30];
    if (GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0) return (UINT)defaultValue;
    const char* p = text;
    while (*p && (unsigned char)*p <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        p += 2;
    }
    // Digits up to the first that is not one; the value wraps around as 32-bit arithmetic does.
    uint32_t value = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9') digit = (unsigned)(*p - '0');
        else if (*p >= 'a' && *p <= 'f') digit = (unsigned)(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F') digit = (unsigned)(*p - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break inside a name or a value would write lines of its own into the file: another
    // key, another section. Such a write is refused.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PosixProfilePath(ProfileName(fileName));
    DirectoryLock lock(path);
    Document doc = LoadDocument(path);
    if (doc.unreadable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string sectionName = Trim(section);
    size_t first = 0, last = 0;
    bool haveSection = FindSection(doc, sectionName, &first, &last);
    std::string& t = doc.text;

    if (!key || !value) {
        // Deleting what is not there changes nothing.
        if (!haveSection) return TRUE;
        size_t from, to;
        if (!key) {
            // The section: its header and every line up to the next header.
            from = first > 0 ? doc.lines[first - 1].begin : 0;
            to = last < doc.lines.size() ? doc.lines[last].begin : t.size();
        } else {
            const Line* entry = FindEntry(doc, first, last, Trim(key));
            if (!entry) return TRUE;
            from = entry->begin;
            to = entry->next;
        }
        t.erase(from, to - from);
    } else {
        const std::string keyName = Trim(key), newValue = Trim(value);
        const std::string lineEnd = LineEndOf(t);
        const Line* entry = haveSection ? FindEntry(doc, first, last, keyName) : nullptr;
        if (entry) {
            if (entry->hasValue && entry->value == newValue) return TRUE;
            // The key's line keeps its own spelling and spacing up to the value.
            std::string head;
            if (entry->hasValue) {
                size_t keep = entry->value.empty() ? entry->equalsAt + 1 : entry->valueAt;
                head = t.substr(entry->begin, keep - entry->begin);
            } else {
                size_t nameEnd = entry->end;
                while (nameEnd > entry->begin && IsBlank(t[nameEnd - 1])) --nameEnd;
                head = t.substr(entry->begin, nameEnd - entry->begin) + "=";
            }
            t.replace(entry->begin, entry->end - entry->begin, head + newValue);
        } else if (haveSection) {
            // A new key goes after the last line of its section that is not blank.
            size_t after = first;
            for (size_t i = first; i < last; ++i)
                if (doc.lines[i].kind != Line::Blank) after = i + 1;
            std::string insert = keyName + "=" + newValue + lineEnd;
            size_t at;
            if (after == 0) {
                at = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
            } else {
                const Line& previous = doc.lines[after - 1];
                at = previous.next;
                if (previous.next == previous.end) insert = lineEnd + insert;  // the file's last line had no end
            }
            t.insert(at, insert);
        } else {
            if (!t.empty() && t.back() != '\n' && t.back() != '\r' && t != "\xEF\xBB\xBF") t += lineEnd;
            t += "[" + sectionName + "]" + lineEnd + keyName + "=" + newValue + lineEnd;
        }
    }
    if (!ReplaceFile(path, t)) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

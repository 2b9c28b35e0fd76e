/*
 * Keeps one desktop entry in the user's autostart directory: it is written, read back and removed
 * here. Each of the three operations asks AutostartPath for the location again, so a change of
 * environment between calls moves them all to another file. Writing quotes the program through
 * ExecArgument, fills a temporary file beside the target and renames it into place. Reading
 * returns the Exec value still quoted and escaped, so it compares with ExecArgument's output and
 * not with a plain path.
 */
#include "autostart.h"

#include "options.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask, and HOME is
// tried next. With XDG_CONFIG_HOME=conf and HOME=/home/u the result is /home/u/.config; with
// neither absolute it is empty.
std::string ConfigHome() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return "";
}

// Makes one level only, so a caller creates the parent first. A path that already exists counts as
// success.
bool MakeDir(const std::string& dir) {
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}
}  // namespace

std::string AutostartPath() {
    std::string config = ConfigHome();
    return config.empty() ? "" : config + "/autostart/chibisaver-idle.desktop";
}

std::string ExecArgument(const std::string& arg) {
    static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    bool needsQuotes = arg.empty();
    for (char c : arg) {
        // The cast keeps UTF-8 bytes from 0x80 up out of this test where char is signed. It also
        // stops a null byte here, which strchr below would otherwise find as the terminator of
        // kReserved.
        if ((unsigned char)c < 0x20 || c == 0x7f) return "";
        if (strchr(kReserved, c)) needsQuotes = true;
    }
    for (char c : arg) {
        // Inside quotes ", `, $ and \ take a backslash; % is the entry's field code, doubled.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    if (needsQuotes) quoted = "\"" + quoted + "\"";
    // The value is a string of the key file as well, where a backslash stands for itself doubled.
    std::string value;
    // The two escapes add up: a$b becomes "a\$b" in quotes above, and "a\\$b" in the file. The
    // desktop undoes them in the opposite order.
    for (char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

bool WriteAutostartEntry(const std::string& program, unsigned seconds, std::string* error) {
    std::string path = AutostartPath();
    if (path.empty()) return *error = "neither XDG_CONFIG_HOME nor HOME is an absolute path", false;
    std::string exec = ExecArgument(program);
    if (exec.empty()) return *error = "the program's path cannot be written in a desktop entry: " + program, false;
    std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDir(dir.substr(0, dir.rfind('/'))) || !MakeDir(dir))
        return *error = "cannot make " + dir + ": " + strerror(errno), false;
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=chibisaver on idle\n"
        "Comment=Starts the chibisaver screen saver when the session has been idle\n"
        "Exec=" + exec + " --after " + TimeArgument(seconds) + "\n"
        "Icon=chibisaver\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "X-GNOME-Autostart-enabled=true\n";
    // In the same directory as the target, so that the rename stays within one file system and
    // replaces the old entry atomically.
    std::string temporary = dir + "/.chibisaver-idle.desktop.XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) return *error = "cannot write in " + dir + ": " + strerror(errno), false;
    // mkstemp creates the file with mode 0600, hence the fchmod. The fsync comes before the rename
    // so that the new name doesn't appear ahead of its contents after a crash.
    bool ok = fchmod(fd, 0644) == 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size() && fsync(fd) == 0;
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
    saved = ok ? errno : saved;
    unlink(temporary.c_str());
    *error = "cannot write " + path + ": " + strerror(saved);
    return false;
}

std::string AutostartExec() {
    std::string path = AutostartPath();
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[8192];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    std::string text(buffer, n > 0 ? (size_t)n : 0);
    // The leading newline ties the match to the start of a line, so a TryExec= line is passed
    // over. The six characters of the pattern are what at + 6 skips.
    size_t at = text.find("\nExec=");
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

// False also when the unlink fails for another reason than a missing file.
bool RemoveAutostartEntry() {
    std::string path = AutostartPath();
    return !path.empty() && unlink(path.c_str()) == 0;
}

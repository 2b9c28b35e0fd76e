// Whole files for tgdtool where only the C library's files are at hand (the Windows build).
#include "SheetImage.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !ferror(f);
    if (!ok) *error = "read error";
    fclose(f);
    return ok;
}

bool WriteWholeFiles(const std::vector<OutputFile>& files, std::string* failed, std::string* error) {
    // Every file is written beside its target first, so a failed write leaves the old files as
    // they were.
    size_t written = 0;
    bool ok = true;
    for (; written < files.size() && ok; ++written) {
        const std::string temporary = files[written].path + ".tmp";
        FILE* f = fopen(temporary.c_str(), "wb");
        ok = f && fwrite(files[written].bytes->data(), 1, files[written].bytes->size(), f) == files[written].bytes->size();
        if (f && fclose(f) != 0) ok = false;
        if (!ok) *failed = files[written].path;
    }
    for (size_t k = 0; k < files.size() && ok; ++k) {
        remove(files[k].path.c_str());
        ok = rename((files[k].path + ".tmp").c_str(), files[k].path.c_str()) == 0;
        if (!ok) *failed = files[k].path;
    }
    if (!ok) {
        *error = strerror(errno ? errno : EIO);
        for (size_t k = 0; k < written; ++k) remove((files[k].path + ".tmp").c_str());
    }
    return ok;
}

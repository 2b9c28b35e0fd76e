// A character of the user's own for the saver: her sheets and tune in a folder of the user's,
// and the installer file that tells the saver where its install directory is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CharacterFiles {
    std::string picture;               // the PNG they come from, as the report names it
    std::vector<uint8_t> image, mask;  // the packed sheets
    std::string tune;                  // the WAV file to use; empty: a copy of her own tune
    std::string note;                  // what the packing had to say (a colour reduction), or empty
};

// Puts the files in place and points the saver at them; says so in one line. The exit code:
// 0, or 1 after a message that says what could not be done, with nothing changed.
int InstallCharacter(const CharacterFiles& files);

// Takes the pointer out of the installer file, so that the saver shows her again.
int RestoreDefaultCharacter();

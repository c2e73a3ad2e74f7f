// The command line's options and the remembered settings: captions, the
// paper's colour and the guided view (lesson/learner_options.h) are kept
// between runs in settings.ini, in $XDG_CONFIG_HOME/ambrel (~/.config/ambrel
// when that is not set) on Linux, in %APPDATA%\Ambrel on Windows:
//
//   captions = on | off
//   paper = none | COLOR          (COLOR as --color names it)
//   guided-view = on | off
//
// (blank lines and lines starting with # are skipped). A command-line
// option beats the remembered value for its run. The file is written only
// when the learner switches a setting, whole or not at all (a temporary
// file beside it renamed over it). A file that cannot be read or parsed is
// not used, with one "ambrel:" line naming it, and is left as it is until
// a setting is switched; a folder where it cannot be written makes one
// such line, and the program goes on without remembering. The web build
// keeps no file: the page remembers.
#pragma once

#include "lesson/learner_options.h"

#include <string>

struct StartOptions {
    bool captions = false;    // --captions
    bool colourGiven = false; // --color COLOR
    bool coloured = false;
    PaperRgb colour = defaultPaperColour;
    bool noSettings = false; // --no-settings: the file is neither read nor written
};

// The options of a command line (words separated by spaces, as WinMain
// gets it; null or empty: none). Other words are ignored. False with a
// one-line reason for a --color without a colour it knows.
bool readStartOptions(const char* commandLine, StartOptions& options, std::string& error);

// The settings for this run: the remembered ones (unless --no-settings),
// then the options over them.
void startSettings(const StartOptions& options);

// After a frame: if the learner switched a setting since the last call,
// the remembered settings take the new value and the file is written.
void rememberSettings();

// Where the settings file is, or empty (with the reason in `why`) when
// neither the environment nor the platform names a folder for it.
std::string settingsFilePath(std::string& why);

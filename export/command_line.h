// ambrel-export's command line: a verb, then its options.
#pragma once

#include "export/export_jobs.h"
#include "export/picture.h"

#include <string>

enum class Verb { none, sheet, animation, still, frames, captions };

enum class Paper { a4, letter };

struct Command {
    Verb verb = Verb::none;
    bool help = false;    // print the verb's usage (or the general one)
    bool version = false; // print the program's version
    JobSettings settings;
    Look look;
    int step = 0;        // 1..9; 0 for none given
    int tick = -1;       // -1: the step's last
    bool lesson = false; // animation of all nine steps
    int fps = 30;
    int holdCentiseconds = 100;
    Paper paper = Paper::a4;
    int dpi = 0;           // PNG sheet; 0: not given
    bool layout = false;   // sheet: print where the pictures lie
    bool large = false;    // sheet: a phase on each half page
    bool markdown = false; // captions: Markdown rather than plain text
};

// The exit codes, as --help documents them.
const int exitOk = 0;
const int exitFailed = 1;
const int exitUsage = 2;

// Fills `command` from argv. False with a one-line error (the option, what
// was wrong, the values allowed) for bad usage.
bool parseCommandLine(int argc, char** argv, Command& command, std::string& error);

// The manual page of a verb, or of the program for Verb::none: its option
// list made from the option table that the parsing reads.
std::string usageText(Verb verb);

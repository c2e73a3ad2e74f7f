// The start-up code that Windows' run-time would provide: call WinMain with
// the module handle, no previous instance, the command line and the show
// command, and exit with its result.
//
// A Linux program is also asked for its version and its usage from a shell,
// so --version and --help are answered here, before the program starts.
// Every other argument goes to WinMain, which reads its own options
// (--captions, --color, --no-settings) and ignores the rest, as on Windows.
#include "platform/win32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#ifndef AMBREL_VERSION
#error "AMBREL_VERSION must be defined by the build"
#endif

namespace {

const char helpText[] =
    "Usage: ambrel [--help | --version] [--captions] [--color COLOR] [--no-settings]\n"
    "\n"
    "Ambrel folds a square sheet of paper into a paper crane in nine animated\n"
    "steps. It first asks whether to run fullscreen (Yes: 640x480 at 16 bits,\n"
    "No: a 640x480 window), then is driven from the keyboard:\n"
    "\n"
    "  1 ... 9     play fold step 1 ... 9 from its start\n"
    "  0           back to the flat sheet\n"
    "  arrows      turn the model, one degree per frame while held\n"
    "  R           reset the view\n"
    "  F1          switch between fullscreen and a window\n"
    "  Esc         quit\n"
    "  Space       pause / go on (the view still turns while paused)\n"
    "  - +         slower (1/2, 1/4, 1/8) / faster, up to the normal speed;\n"
    "              also = and the keypad's - and +\n"
    "  . ,         while paused: one tick forward / back (held: scrub)\n"
    "  Backspace   the step before the current one, from its start\n"
    "              (on the flat sheet or step 1: nothing)\n"
    "  PageDown ]  the start of the next phase of the lesson (3a, 3b, ...)\n"
    "  PageUp [    the start of this phase, or of the one before from there;\n"
    "              paused it stays paused, playing it plays on\n"
    "  C           captions: the step and what to do now, in words, in a band\n"
    "              across the bottom of the window\n"
    "  P           the paper's two sides: one coloured, the other white\n"
    "  V           guided view: each phase turned to the view that shows it\n"
    "  drag        turn the model with the left mouse button held\n"
    "\n"
    "Options:\n"
    "    --captions      start with the captions on\n"
    "    --color COLOR   start with two-coloured paper, its coloured side COLOR:\n"
    "                    grey, red, orange, yellow, green, blue, purple, pink or\n"
    "                    #RRGGBB (P gives red); none: white on both sides\n"
    "    --no-settings   neither read nor write the remembered settings\n"
    "\n"
    "C, P and V are remembered in $XDG_CONFIG_HOME/ambrel/settings.ini\n"
    "(~/.config/ambrel/settings.ini; on Windows %APPDATA%\\Ambrel\\settings.ini);\n"
    "an option beats the remembered setting for its run.\n"
    "\n"
    "The lesson plays at 60 ticks a second on any display.\n"
    "Environment: vblank_mode=0 shows frames as fast as they are drawn,\n"
    "without waiting for the display's refresh or the 1/60 s of a tick.\n"
    "\n"
    "Exit status: 0 after Esc or closing the window; 1 when the window could\n"
    "not be set up (a message box has said why); 2 when --color names no\n"
    "colour it knows. Other arguments are ignored.\n"
    "\n"
    "The lesson as a printable sheet, animations and stills: ambrel-export\n"
    "(see ambrel-export --help).\n";

// Writes a text to standard output; false (with the reason on standard
// error) when it could not be written, a full disk or a closed pipe.
bool printText(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambrel: cannot write to standard output: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            return printText("ambrel " AMBREL_VERSION "\n") ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return printText(helpText) ? 0 : 1;
        }
    }

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    // An allocation that nothing below could answer with a failed call
    // ends the run with one line, not with an abort.
    try {
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    } catch (const std::bad_alloc&) {
        std::fputs("ambrel: not enough memory to go on (an allocation failed)\n", stderr);
        std::_Exit(1);
    }
}

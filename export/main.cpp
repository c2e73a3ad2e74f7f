// ambrel-export: the lesson off the screen. Parses the command line and
// runs one export; see usageText for the verbs.
#include "export/captions.h"
#include "export/command_line.h"
#include "export/export_jobs.h"
#include "export/sheet.h"
#include "image/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#ifndef AMBREL_VERSION
#error "AMBREL_VERSION must be defined by the build"
#endif

namespace {

// Writes a text to standard output; exitFailed (with the reason on
// standard error) when it could not be written, a full disk or a closed pipe.
int printText(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambrel-export: cannot write to standard output: %s\n", std::strerror(errno));
        return exitFailed;
    }
    return exitOk;
}

// The export the command asks for; false with the reason.
bool runCommand(const Command& command, std::string& error)
{
    bool ok = false;
    switch (command.verb) {
    case Verb::sheet: {
        PaperSize paper = command.paper == Paper::letter ? paperLetter : paperA4;
        paper.large = command.large;
        if (command.layout) {
            for (const SheetPicture& p : sheetPictures(paper, command.dpi))
                std::printf("%s %d %d %d %d %d\n", p.label.c_str(), p.page, p.x, p.y, p.width, p.height);
        }
        ok = exportSheet(paper, command.dpi, command.look.colour, command.settings, error);
        break;
    }
    case Verb::animation: {
        std::vector<int> steps;
        for (int step = 1; step <= 9; ++step) {
            if (command.lesson || step == command.step)
                steps.push_back(step);
        }
        ok = exportAnimation(animationFrames(steps, command.fps, command.holdCentiseconds, command.settings.slowdown),
                             command.look, command.settings, error);
        break;
    }
    case Verb::still: ok = exportStill({command.step, command.tick}, command.look, command.settings, error); break;
    case Verb::frames: ok = exportFrames(command.step, command.look, command.settings, error); break;
    case Verb::captions: ok = exportCaptions(command.markdown, command.settings, error); break;
    case Verb::none: break;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Command command;
    std::string error;
    if (!parseCommandLine(argc, argv, command, error)) {
        std::fprintf(stderr, "ambrel-export: %s\n", error.c_str());
        return exitUsage;
    }
    if (command.version)
        return printText("ambrel-export " AMBREL_VERSION "\n");
    if (command.help)
        return printText(usageText(command.verb).c_str());
    // An interrupted run removes the file it was writing.
    removeOutputFilesOnSignals();
    // A write past a file-size limit (ulimit -f) fails with EFBIG and is
    // reported as any failed write, rather than ending the process (and its
    // rendering processes, which inherit this) silently by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);

    bool ok = false;
    try {
        ok = runCommand(command, error);
    } catch (const std::bad_alloc&) {
        error = memoryShortage(command.verb == Verb::sheet ? "the sheet"
                                                           : pictureOfSize(command.look.width, command.look.height),
                               "ambrel-export ran out of memory");
    }
    if (!ok) {
        std::fprintf(stderr, "ambrel-export: %s\n", error.c_str());
        return exitFailed;
    }
    return exitOk;
}

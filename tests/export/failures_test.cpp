// ambrel-export's failures as a user meets them, each run as a user runs
// it: one line on standard error that starts with "ambrel-export: " (naming
// the path where there is one), the documented exit code, and nothing left
// in the folder it wrote into.
#include "export/captions.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ExportFailureTest : public TempFolderTest {
protected:
    CommandRun runExport(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         const CommandLimits& limits = {})
    {
        // Parts of an animation go to this folder too, so that what they
        // leave is seen.
        std::vector<std::string> environment = {"TMPDIR=" + folder.string()};
        environment.insert(environment.end(), env.begin(), env.end());
        return runCommand(AMBREL_EXPORT_PROGRAM, args, environment, limits);
    }

    // Every argument "@NAME" as that name in the folder.
    std::vector<std::string> inFolder(std::vector<std::string> args) const
    {
        for (std::string& arg : args) {
            if (!arg.empty() && arg[0] == '@')
                arg = at(arg.substr(1));
        }
        return args;
    }
};

size_t lineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A verb's command line, its outputs named "@NAME" (in the test's folder).
struct VerbCase {
    const char* name;
    std::vector<std::string> args;
};

// --- A file-size limit (ulimit -f) ------------------------------------------------------

struct FileSizeCase {
    const char* name;
    std::vector<std::string> args;
    rlim_t bytes;
};

// A write past the limit fails as any failed write does, in the process
// that makes the file (the parent: the sheet, the GIF; a rendering
// process: a still, the frames, an animation's parts): the path and the
// system's reason, exit 1, and nothing left. The limit's signal, SIGXFSZ,
// has its default action here, as in a shell.
TEST_F(ExportFailureTest, AFileSizeLimitIsAWriteErrorNamingThePath)
{
    const FileSizeCase cases[] = {
        {"sheet_pdf", {"sheet", "-o", "@s.pdf"}, 20 * 1024},
        {"sheet_png", {"sheet", "--dpi", "100", "-o", "@s.png"}, 20 * 1024},
        {"still", {"still", "--step", "6", "--size", "1200x900", "-o", "@s.png"}, 4 * 1024},
        // One part of 35 kB; eight parts of about 5 kB, joined into one of 35 kB.
        {"animation_part", {"animation", "--step", "6", "--jobs", "1", "-o", "@a.gif"}, 20 * 1024},
        {"animation_file", {"animation", "--step", "6", "--jobs", "8", "-o", "@a.gif"}, 20 * 1024},
        {"frames", {"frames", "--step", "6", "-o", "@frames"}, 4 * 1024},
        {"captions", {"captions", "-o", "@c.txt"}, 1024},
    };
    for (const FileSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
        // cairo's PDF surface keeps, past its destruction, patterns of the
        // drawing once its stream has failed (valgrind: those of
        // cairo_set_source_rgb): its leak, not ours, which LeakSanitizer
        // cannot tell apart from one of ours through cairo.
        if (std::string(c.name) == "sheet_pdf")
            continue;
#endif
        CommandLimits limits;
        limits.fileSize = c.bytes;
        std::vector<std::string> args = inFolder(c.args);
        args.insert(args.begin(), {"--default-signal=XFSZ", AMBREL_EXPORT_PROGRAM});
        const CommandRun run = runCommand("env", args, {"TMPDIR=" + folder.string()}, limits);
        EXPECT_EQ(run.status(), 1) << run.err;
        EXPECT_EQ(run.err.rfind("ambrel-export: cannot write " + folder.string() + "/", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(": File too large\n"), std::string::npos) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(entries(), std::set<std::string>{}) << "nothing left";
        fs::remove_all(folder);
        fs::create_directory(folder);
    }
}

// --- No GL driver --------------------------------------------------------------------------

// Without a GL driver every verb that renders says so once, from the
// parent, with the platform's reason beside it: none of the driver
// loader's lines, none of the rendering processes' own.
TEST_F(ExportFailureTest, NoGlDriverIsOneLineFromTheParent)
{
    const VerbCase cases[] = {
        {"animation", {"animation", "--step", "6", "-o", "@d.gif"}},
        {"still", {"still", "--step", "2", "-o", "@d.png"}},
        {"frames", {"frames", "--step", "2", "-o", "@frames"}},
        {"sheet", {"sheet", "-o", "@d.pdf"}},
    };
    for (const VerbCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = runExport(inFolder(c.args), {"LIBGL_DRIVERS_PATH=/nonexistent"});
        EXPECT_EQ(run.status(), 1) << run.err;
        EXPECT_EQ(run.err.rfind("ambrel-export: no off-screen OpenGL (Mesa through EGL): ", 0), 0u) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(entries(), std::set<std::string>{}) << "nothing left";
    }
}

// The captions are text: they need no GL driver at all.
TEST_F(ExportFailureTest, CaptionsNeedNoGlDriver)
{
    const CommandRun run = runExport({"captions"}, {"LIBGL_DRIVERS_PATH=/nonexistent"});
    EXPECT_EQ(run.status(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, captionsText(false));
    const CommandRun file = runExport({"captions", "-o", at("c.md")}, {"LIBGL_DRIVERS_PATH=/nonexistent"});
    EXPECT_EQ(file.status(), 0) << file.err;
    EXPECT_EQ(entries(), std::set<std::string>{"c.md"});
}

// --- Memory limits -----------------------------------------------------------------------------

// Under an address-space limit (ulimit -v) from where Mesa's driver just
// loads to where a job has room to spare, wherever it runs out (the
// driver's loader, LLVM, pango's threads, the picture's buffers), in the
// parent or a rendering process: a job either completes, saying nothing,
// or says it in one line, exit 1, nothing left. Not under AddressSanitizer,
// which reserves more address space than these limits.
TEST_F(ExportFailureTest, AMemoryLimitIsOneLineWhereverItRunsOut)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limits tried";
#endif
    const VerbCase verbs[] = {
        {"animation", {"animation", "--step", "6", "-o", "@a.gif"}},
        {"frames", {"frames", "--step", "6", "-o", "@frames"}},
        {"sheet", {"sheet", "-o", "@s.pdf"}},
    };
    for (const VerbCase& verb : verbs) {
        for (rlim_t kibibytes : {290000, 300000, 320000, 340000, 360000, 390000}) {
            SCOPED_TRACE(std::string(verb.name) + " at " + std::to_string(kibibytes) + " KiB");
            CommandLimits limits;
            limits.addressSpace = kibibytes * 1024;
            const CommandRun run = runExport(inFolder(verb.args), {}, limits);
            if (run.status() == 0) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.status(), 1) << run.err;
                EXPECT_EQ(run.err.rfind("ambrel-export: not enough memory for ", 0), 0u) << run.err;
                EXPECT_EQ(lineCount(run.err), 1u) << run.err;
                EXPECT_EQ(entries(), std::set<std::string>{}) << "nothing left";
            }
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
    }
}

// --- Names and targets ---------------------------------------------------------------------------

// A name as long as the folder takes is written and then replaced, also
// where the file system has no unnamed files and the file is written under
// a temporary name beside it.
TEST_F(ExportFailureTest, ALongNameIsWrittenAndReplaced)
{
    for (bool named : {false, true}) {
#if defined(__SANITIZE_ADDRESS__)
        if (named)
            continue; // AddressSanitizer's run-time must be the first library
#endif
        for (size_t length : {size_t(250), size_t(255)}) {
            SCOPED_TRACE(std::to_string(length) + (named ? " named" : " unnamed"));
            const std::string name = std::string(length - 4, 'a') + ".png";
            std::vector<std::string> env;
            if (named)
                env.push_back(std::string("LD_PRELOAD=") + AMBREL_NO_UNNAMED_FILES);
            for (const char* step : {"2", "3"}) {
                const CommandRun run = runExport({"still", "--step", step, "-o", at(name)}, env);
                EXPECT_EQ(run.status(), 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(entries(), std::set<std::string>{name});
            }
            fs::remove(at(name));
        }
    }
}

// A link to standard output, where that is a pipe (as here), is refused
// saying what it leads to.
TEST_F(ExportFailureTest, ALinkToAPipeIsSaidToBeOne)
{
    fs::create_symlink("/dev/stdout", folder / "out.png");
    const CommandRun run = runExport({"still", "--step", "2", "-o", at("out.png")});
    EXPECT_EQ(run.status(), 1);
    EXPECT_EQ(run.err,
              "ambrel-export: cannot write " + at("out.png") + ": a symbolic link to a pipe, not a regular file\n");
    EXPECT_EQ(run.out, "");
}

// --- The progress bar --------------------------------------------------------------------------

// On a terminal of any width the bar is redrawn in place within its
// width: no line of it wraps.
TEST_F(ExportFailureTest, TheProgressBarFitsTheTerminal)
{
    for (int columns : {20, 40, 200}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::string frames = at("frames" + std::to_string(columns));
        const std::string command = "stty cols " + std::to_string(columns) + "; TERM=xterm " + AMBREL_EXPORT_PROGRAM +
                                    " frames --step 5 --jobs 1 --size 400x300 -o " + frames;
        const CommandRun run = runCommand(AMBREL_SCRIPT, {"-qec", command, "/dev/null"});
        ASSERT_EQ(run.status(), 0) << run.out << run.err;
        size_t bars = 0;
        size_t widest = 0;
        for (size_t from = run.out.find('\r'); from != std::string::npos;) {
            const size_t next = run.out.find('\r', from + 1);
            const size_t length = next == std::string::npos ? std::string::npos : next - from - 1;
            std::string drawn = run.out.substr(from + 1, length);
            drawn = drawn.substr(0, drawn.find("\033[K"));
            if (!drawn.empty() && drawn != "\n") {
                ++bars;
                widest = std::max(widest, drawn.size());
                EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
            }
            from = next;
        }
        EXPECT_GT(bars, 0u) << run.out;
        EXPECT_LT(widest, static_cast<size_t>(columns)) << run.out;
        if (columns == 200) {
            EXPECT_NE(run.out.find("[####"), std::string::npos) << "the bar, where there is room";
        }
    }
}

} // namespace

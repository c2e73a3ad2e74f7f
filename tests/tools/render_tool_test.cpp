// ambrel_render as a user runs it: bad command lines are refused with exit
// code 2 and a line that names what was wrong; an output that cannot be
// written, a full disk, memory running out or a signal give exit code 1 (or
// the signal) and leave an existing picture as it was, with no temporary
// file beside it.
#include "image/output_file.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs ambrel_render with `args`.
CommandRun runTool(const std::vector<std::string>& args, const CommandLimits& limits = {},
                   const std::vector<std::string>& environment = {})
{
    // runCommand takes the environment before the limits, the reverse of this helper's own order.
    return runCommand(AMBREL_RENDER, args, environment, limits);
}

int countLines(const std::string& text)
{
    // Counts line ends, so a last line without its newline is not counted.
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Lines of the tool's own (Mesa may warn on the same stderr).
int countToolLines(const std::string& text)
{
    // Looks at the start of each line only: for "warn\nambrel_render: x\n" it tests offset 0, then
    // offset 5, and returns 1.
    int lines = 0;
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
        lines += text.compare(start, 14, "ambrel_render:") == 0;
        // Without this break, npos + 1 in the loop's step would wrap to 0 and the scan would start
        // over for ever on text whose last line has no newline.
        if (text.find('\n', start) == std::string::npos)
            break;
    }
    return lines;
}

struct BadCommandLine {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and no duplicates.
    const char* name;
    std::vector<std::string> args;
    // Held without its newline, which the test adds before comparing.
    const char* message; // the whole line on stderr
};

// Several rows sit where a lax number parser would slip: 8193 is one above the limit, "1e3" and
// "640x480junk" begin with a valid number, and the twenty nines do not fit in 64 bits, so a parser
// that wraps could take them for some smaller count.
const BadCommandLine badCommandLines[] = {
    {"size_with_junk",
     {"--size", "640x480junk"},
     "ambrel_render: bad value \"640x480junk\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"size_without_height",
     {"--size", "640x"},
     "ambrel_render: bad value \"640x\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"size_zero",
     {"--size", "0x480"},
     "ambrel_render: bad value \"0x480\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"size_too_large",
     {"--size", "640x8193"},
     "ambrel_render: bad value \"640x8193\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"size_signed",
     {"--size", "+640x480"},
     "ambrel_render: bad value \"+640x480\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"size_spaced",
     {"--size", "640x 480"},
     "ambrel_render: bad value \"640x 480\" for --size: WxH, each from 1 to 8192 (see --help)"},
    {"frames_word",
     {"--frames", "abc"},
     "ambrel_render: bad value \"abc\" for --frames: a count from 0 to 1000000 (see --help)"},
    {"frames_negative",
     {"--frames", "-1"},
     "ambrel_render: bad value \"-1\" for --frames: a count from 0 to 1000000 (see --help)"},
    {"frames_float",
     {"--frames", "1e3"},
     "ambrel_render: bad value \"1e3\" for --frames: a count from 0 to 1000000 (see --help)"},
    {"frames_too_many",
     {"--frames", "99999999999999999999"},
     "ambrel_render: bad value \"99999999999999999999\" for --frames: a count from 0 to 1000000 (see --help)"},
    {"frames_missing", {"--frames"}, "ambrel_render: --frames needs a value: a count from 0 to 1000000 (see --help)"},
    {"hold_without_ticks",
     {"--hold", "Left"},
     "ambrel_render: bad value \"Left\" for --hold: KEY:N, N from 0 to 1000000 (see --help)"},
    {"hold_unknown_key",
     {"--hold", "Banana:3"},
     "ambrel_render: bad value \"Banana:3\" for --hold: KEY:N, N from 0 to 1000000 (see --help)"},
    {"keys_empty_name",
     {"--keys", "3,,4"},
     "ambrel_render: bad value \"3,,4\" for --keys: comma-separated key names (see --help)"},
    {"keys_unknown",
     {"--keys", "3?"},
     "ambrel_render: bad value \"3?\" for --keys: comma-separated key names (see --help)"},
    {"out_empty", {"--out", ""}, "ambrel_render: bad value \"\" for --out: a file name (see --help)"},
    {"unknown_option", {"--colour", "red"}, "ambrel_render: unknown option --colour (see --help)"},
    {"bare_file_name", {"step3.png"}, "ambrel_render: unknown option step3.png (see --help)"},
};

// The folder comes from TempFolder's constructor, so it exists before the test body runs.
class BadCommandLineTest : public testing::TestWithParam<BadCommandLine>, protected TempFolder {};

TEST_P(BadCommandLineTest, ExitsWithCodeTwoAndOneLineNamingTheFault)
{
    const BadCommandLine& line = GetParam();
    // The working directory belongs to the whole test process. It is put back right after the run,
    // before the checks and before the folder is removed, so that later tests do not start in a
    // folder that is gone.
    const std::string cwd = fs::current_path().string();
    // Run where a default ambrel.png would land, to see that none does.
    fs::current_path(folder);
    const CommandRun run = runTool(line.args);
    fs::current_path(cwd);
    EXPECT_EQ(run.exitCode, 2);
    // Compares all of stderr, so a second line from anywhere, even a warning from Mesa, fails the
    // test.
    EXPECT_EQ(run.err, std::string(line.message) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BadCommandLineTest, testing::ValuesIn(badCommandLines),
                         [](const testing::TestParamInfo<BadCommandLine>& info) {
                             return std::string(info.param.name);
                         });

TEST(RenderToolTest, HelpListsTheExitCodes)
{
    const CommandRun run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The line break and the spaces around each digit tie it to the start of a row of the help
    // text; a 0, 1 or 2 elsewhere, as in a range of values, does not match.
    for (const char* code : {"\n  0  ", "\n  1  ", "\n  2  ", "SIGTERM"})
        EXPECT_NE(run.out.find(code), std::string::npos) << code;
}

// An output folder with a good old picture in it.
class RenderOutputTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        picture = at("old.png");
        // One green pixel of three bytes: a size and colour that the tool's own output is not
        // mistaken for when the picture is read back.
        const unsigned char green[3] = {0, 255, 0};
        std::string error;
        ASSERT_TRUE(writePngFile(picture, green, 1, 1, 3, false, error)) << error;
    }

    // The old picture is still there, whole, and nothing else is.
    void expectOldPictureAlone(const std::set<std::string>& others = {}) const
    {
        // Decodes the file instead of just looking for its name, so a picture that was cut short
        // or overwritten is noticed. This readPngFile call gives four bytes a pixel, hence the
        // opaque alpha of 255 after the green.
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(readPngFile(picture, rgba, width, height, error)) << error;
        EXPECT_EQ(rgba, (std::vector<unsigned char>{0, 255, 0, 255}));
        // The names must match exactly, so a leftover temporary file fails the check whatever it
        // is called. Files that a test itself put in the folder have to be passed in `others`.
        std::set<std::string> expected = others;
        expected.insert("old.png");
        EXPECT_EQ(entries(), expected);
    }

    std::string picture;
};

TEST_F(RenderOutputTest, AGoodRunReplacesTheOldPictureAndLeavesNothingElse)
{
    // No --size is given, so the default of 640 x 480 applies. The old picture was 1 x 1, so the
    // size read back shows that it was replaced.
    const CommandRun run = runTool({"--keys", "1", "--frames", "20", "--out", picture});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(readPngFile(picture, rgba, width, height, error)) << error;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(entries(), std::set<std::string>{"old.png"});
}

struct RefusedOutput {
    const char* name;
    // A function rather than a string, because the folder's name is known only once the test has
    // started. It may also create what the path points at, as the FIFO row does.
    std::string (*make)(const fs::path& folder); // the --out path
    const char* message;                         // part of the one line
};

// The missing_folder row expects "/none:" with the colon: the error has to name the folder that is
// missing, since the --out path itself goes on to "/none/a.png".
const RefusedOutput refusedOutputs[] = {
    {"fifo",
     [](const fs::path& folder) {
         const std::string path = (folder / "pipe").string();
         // Nothing reads from this pipe, so a plain blocking open for writing would wait until
         // runCommand gives up on the run. The tool has to refuse the path without such an open.
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     ": a FIFO, not a regular file"},
    {"null_device", [](const fs::path&) { return std::string("/dev/null"); },
     "/dev/null: a character device, not a regular file"},
    {"directory", [](const fs::path& folder) { return folder.string(); }, ": a directory, not a regular file"},
    {"missing_folder", [](const fs::path& folder) { return (folder / "none" / "a.png").string(); },
     "/none: No such file or directory"},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// beside the one RenderOutputTest already has.
class RefusedOutputTest : public RenderOutputTest, public testing::WithParamInterface<RefusedOutput> {};

TEST_P(RefusedOutputTest, IsRefusedWithExitCodeOneAndOneLine)
{
    const RefusedOutput& output = GetParam();
    const std::string path = output.make(folder);
    // Taken after make and before the run, so it sees what make created and not what the tool
    // left. old.png alone is one entry; with the FIFO there are two, and "pipe" is then expected
    // to remain.
    const std::set<std::string> others = entries().size() > 1 ? std::set<std::string>{"pipe"} : std::set<std::string>{};
    const CommandRun run = runTool({"--keys", "3", "--out", path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.err.rfind("ambrel_render: cannot write " + path, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(output.message), std::string::npos) << run.err;
    expectOldPictureAlone(others);
    // Checked after every row. A program that renames a finished file over its target could, with
    // enough rights, put a regular file in the device's place.
    struct stat status;
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutputTest, testing::ValuesIn(refusedOutputs),
                         [](const testing::TestParamInfo<RefusedOutput>& info) {
                             return std::string(info.param.name);
                         });

struct FailedRun {
    const char* name;
    std::vector<std::string> args; // --out is added
    // The rows fill this by position: file size, address space, milliseconds until SIGTERM.
    // disk_full stops a file at 1000 bytes, and the write past that gives EFBIG, the "File too
    // large" it expects; 700u << 20 is 734003200 bytes.
    CommandLimits limits;
    std::vector<std::string> environment;
    // Matches CommandRun, where exitCode is also -1 after a signal; the test takes a negative
    // value as the sign to check the signal instead.
    int exitCode;      // -1: ended by SIGTERM
    const char* error; // the one line on stderr, or null
};

// The memory case: llvmpipe's threads fixed at two, so that the address
// space the run needs does not grow with the machine's cores; 700 MB is
// room for Mesa and the framebuffer of 8192 x 8192, but not for reading
// it back as well.
const FailedRun failedRuns[] = {
    {"disk_full", {"--keys", "1", "--frames", "20"}, {1000, RLIM_INFINITY, 0}, {}, 1, ": File too large\n"},
    {"out_of_memory",
     {"--size", "8192x8192"},
     {RLIM_INFINITY, 700u << 20, 0},
     {"LP_NUM_THREADS=2"},
     1,
     "ambrel_render: out of memory\n"},
    {"terminated", {"--frames", "1000000"}, {RLIM_INFINITY, RLIM_INFINITY, 500}, {}, -1, nullptr},
};

class FailedRunTest : public RenderOutputTest, public testing::WithParamInterface<FailedRun> {};

TEST_P(FailedRunTest, LeavesTheOldPictureAndNoTemporaryFile)
{
    const FailedRun& failed = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // Skips just the row that limits the address space; the other rows still run under the
    // sanitizer.
    if (failed.limits.addressSpace != RLIM_INFINITY)
        GTEST_SKIP() << "AddressSanitizer maps more address space than any memory limit leaves";
#endif
    // A copy, since the parameter is const and shared, and the picture's path is not known until
    // SetUp has run.
    std::vector<std::string> args = failed.args;
    args.insert(args.end(), {"--out", picture});
    const CommandRun run = runTool(args, failed.limits, failed.environment);
    // The terminated row asks for 1000000 frames so that the run is still busy when the signal
    // comes after 500 ms. Had it finished first, signal would be 0 and the message shows the exit
    // code.
    if (failed.exitCode < 0) {
        EXPECT_EQ(run.signal, SIGTERM) << "exit code " << run.exitCode << "\n" << run.err;
    } else {
        EXPECT_EQ(run.exitCode, failed.exitCode) << run.err;
        // Counts the tool's own lines, unlike the refused outputs' test, because these runs get as
        // far as rendering, where Mesa may add warnings.
        EXPECT_EQ(countToolLines(run.err), 1) << run.err;
    }
    // Null for the terminated row, whose stderr is not checked.
    if (failed.error != nullptr) {
        EXPECT_NE(run.err.find(failed.error), std::string::npos) << run.err;
    }
    // No other names are passed, so a partly written temporary file fails the test in each row,
    // including the one ended by a signal.
    expectOldPictureAlone();
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedRunTest, testing::ValuesIn(failedRuns),
                         [](const testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

} // namespace

// Off-screen output files: PNG pictures round-trip in either row order, a
// write that fails leaves an existing file as it was and no temporary file,
// and targets that are not regular files are refused before anything is
// written.
#include "image/output_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using OutputFileTest = TempFolderTest;

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Pixels in which every byte says where it is: row, column and channel.
std::vector<unsigned char> numberedPixels(int width, int height, int channels)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + 1);
    return pixels;
}

// Pixels that do not compress, so that their PNG is about their size.
std::vector<unsigned char> noisePixels(int width, int height, int channels)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    uint32_t state = 12345;
    for (unsigned char& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return pixels;
}

// Byte (x, y, c) of packed rows, y counted from the first row in memory.
unsigned char byteAt(const std::vector<unsigned char>& pixels, int width, int channels, int x, int y, int c)
{
    return pixels[static_cast<size_t>((y * width + x) * channels + c)];
}

// Test names from the `name` of a table's rows.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// Writes past `bytes` fail with EFBIG (SIGXFSZ ignored) while this lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

struct RoundTrip {
    const char* name;
    int width;
    int height;
    int channels;
    bool bottomUp;
};

// Widths whose rows are not a multiple of 4 bytes catch a padded stride.
const RoundTrip roundTrips[] = {
    {"rgb_top_down", 5, 3, 3, false},  {"rgb_bottom_up", 5, 3, 3, true}, {"rgba_top_down", 3, 4, 4, false},
    {"rgba_bottom_up", 3, 4, 4, true}, {"one_pixel", 1, 1, 3, true},     {"one_row", 7, 1, 4, true},
};

class PngRoundTripTest : public OutputFileTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(PngRoundTripTest, ReadsBackWhatWasWrittenWithTheBottomRowLastInTheFile)
{
    const RoundTrip& trip = GetParam();
    const std::vector<unsigned char> pixels = numberedPixels(trip.width, trip.height, trip.channels);
    const std::string path = at("picture.png");
    std::string error;
    ASSERT_TRUE(writePngFile(path, pixels.data(), trip.width, trip.height, trip.channels, trip.bottomUp, error))
        << error;
    EXPECT_EQ(entries(), std::set<std::string>{"picture.png"});

    // Read back as the file stores it, top row first, as RGBA.
    std::vector<unsigned char> file;
    int width = 0, height = 0;
    ASSERT_TRUE(readPngFile(path, file, width, height, error)) << error;
    ASSERT_EQ(width, trip.width);
    ASSERT_EQ(height, trip.height);
    for (int y = 0; y < height; ++y) {
        const int memoryRow = trip.bottomUp ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(byteAt(file, width, 4, x, y, c), byteAt(pixels, width, trip.channels, x, memoryRow, c))
                    << "x " << x << " y " << y << " channel " << c;
            const unsigned char alpha = trip.channels == 4 ? byteAt(pixels, width, 4, x, memoryRow, 3) : 255;
            ASSERT_EQ(byteAt(file, width, 4, x, y, 3), alpha);
        }
    }

    // Read back in the order it was written: the same bytes.
    std::vector<unsigned char> same;
    ASSERT_TRUE(readPngFile(path, same, width, height, trip.channels, trip.bottomUp, error)) << error;
    EXPECT_EQ(same, pixels);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngRoundTripTest, testing::ValuesIn(roundTrips), rowName<RoundTrip>);

struct RefusedTarget {
    const char* name;
    // Makes the target in `folder` and gives its path.
    std::string (*make)(const fs::path& folder);
    const char* reason; // part of the one-line error
};

const RefusedTarget refusedTargets[] = {
    {"directory",
     [](const fs::path& folder) {
         fs::create_directory(folder / "sub");
         return (folder / "sub").string();
     },
     "a directory"},
    {"fifo",
     [](const fs::path& folder) {
         const std::string path = (folder / "pipe").string();
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     "a FIFO"},
    {"null_device", [](const fs::path&) { return std::string("/dev/null"); }, "a character device"},
    {"missing_folder", [](const fs::path& folder) { return (folder / "none" / "a.png").string(); },
     "No such file or directory"},
    {"folder_is_a_file",
     [](const fs::path& folder) {
         writeText((folder / "plain").string(), "x");
         return (folder / "plain" / "a.png").string();
     },
     "Not a directory"},
    {"dangling_link",
     [](const fs::path& folder) {
         fs::create_symlink(folder / "nowhere", folder / "link.png");
         return (folder / "link.png").string();
     },
     "a symbolic link to nothing"},
    {"trailing_slash", [](const fs::path& folder) { return (folder / "a.png").string() + "/"; }, "not a file name"},
    // What /dev/stdout is on a pipe: a link to /proc/self/fd/1, which
    // leads to "pipe:[N]", no path at all.
    {"link_to_a_pipe",
     [](const fs::path& folder) {
         static int ends[2] = {-1, -1};
         if (ends[0] < 0) {
             EXPECT_EQ(pipe(ends), 0);
         }
         fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), folder / "out.png");
         return (folder / "out.png").string();
     },
     "a symbolic link to a pipe, not a regular file"},
};

class RefusedTargetTest : public OutputFileTest, public testing::WithParamInterface<RefusedTarget> {};

TEST_P(RefusedTargetTest, IsRefusedWithAOneLineReasonAndNothingWritten)
{
    const RefusedTarget& target = GetParam();
    const std::string path = target.make(folder);
    const std::set<std::string> before = entries();
    // Opening alone never touches the target, so a regression here cannot
    // replace a real device. A FIFO opened for writing would block until a
    // reader comes; the test finishing at all shows it was never opened.
    OutputFile file;
    std::string error;
    const bool opened = openOutputFile(file, path, error);
    if (opened)
        abandonOutputFile(file);
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(target.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(entries(), before);
}

TEST_F(OutputFileTest, APngIsNotWrittenOverAFifo)
{
    const std::string path = at("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const unsigned char pixel[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(writePngFile(path, pixel, 1, 1, 3, false, error));
    EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(entries(), std::set<std::string>{"pipe"});
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest, testing::ValuesIn(refusedTargets), rowName<RefusedTarget>);

// A write that fails part-way, the way a full disk or a file-size limit
// makes it fail.
struct FailingWrite {
    const char* name;
    // Arranges for the writes of `file`'s stream to fail, for as long as
    // what it gives back lives.
    std::shared_ptr<void> (*arrange)(OutputFile& file);
    const char* reason;
};

const FailingWrite failingWrites[] = {
    {"full_disk",
     [](OutputFile& file) -> std::shared_ptr<void> {
         // The temporary file's descriptor now writes to /dev/full, which
         // answers every write with ENOSPC, as a full disk does.
         const int full = open("/dev/full", O_WRONLY);
         EXPECT_GE(full, 0);
         EXPECT_GE(dup2(full, file.descriptor), 0);
         close(full);
         return nullptr;
     },
     "No space left on device"},
    {"file_size_limit", [](OutputFile&) -> std::shared_ptr<void> { return std::make_shared<FileSizeLimit>(100); },
     "File too large"},
};

class FailingWriteTest : public OutputFileTest, public testing::WithParamInterface<FailingWrite> {};

TEST_P(FailingWriteTest, LeavesTheOldFileAndNoTemporaryFile)
{
    const FailingWrite& failing = GetParam();
    const std::string path = at("picture.png");
    writeText(path, "the good old picture");

    OutputFile file;
    std::string error;
    ASSERT_TRUE(openOutputFile(file, path, error)) << error;
    // The temporary file has no name where the file system allows it.
    EXPECT_EQ(entries().size(), file.tempPath.empty() ? 1u : 2u) << "the target and the temporary file";
    bool committed = false;
    {
        const std::shared_ptr<void> fault = failing.arrange(file);
        // More than stdio buffers, so that some writes fail before the commit.
        const std::string block(64 * 1024, 'x');
        std::fwrite(block.data(), 1, block.size(), file.stream);
        committed = commitOutputFile(file, error);
    }

    EXPECT_FALSE(committed);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(failing.reason), std::string::npos) << error;
    EXPECT_EQ(contentsOf(path), "the good old picture");
    EXPECT_EQ(entries(), std::set<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingWriteTest, testing::ValuesIn(failingWrites), rowName<FailingWrite>);

TEST_F(OutputFileTest, APngTooBigForTheFileSizeLimitLeavesTheOldFile)
{
    const std::string path = at("picture.png");
    writeText(path, "old");
    const std::vector<unsigned char> pixels = noisePixels(64, 64, 4);
    std::string error;
    bool written = false;
    {
        const FileSizeLimit limit(1000);
        written = writePngFile(path, pixels.data(), 64, 64, 4, true, error);
    }

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"picture.png"});
}

// A process killed by SIGKILL while it writes (the out-of-memory killer,
// a user's kill -9) runs no handler: its file has no name yet, so the
// folder holds the old file and nothing else.
TEST_F(OutputFileTest, AProcessKilledWhileWritingLeavesNothing)
{
    const std::string path = at("picture.png");
    writeText(path, "the good old picture");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        OutputFile file;
        std::string error;
        char named = 'x';
        if (openOutputFile(file, path, error)) {
            const std::string block(64 * 1024, 'x');
            std::fwrite(block.data(), 1, block.size(), file.stream);
            std::fflush(file.stream);
            named = file.tempPath.empty() ? 'u' : 'n';
        }
        if (write(ready[1], &named, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char named = 0;
    ASSERT_EQ(read(ready[0], &named, 1), 1);
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_NE(named, 'x') << "the child could not open the output";
    if (named == 'n')
        GTEST_SKIP()
            << "this file system has no unnamed files (the parent of a rendering process removes the named one)";
    EXPECT_EQ(contentsOf(path), "the good old picture");
    EXPECT_EQ(entries(), std::set<std::string>{"picture.png"});
}

// Names as long as a folder takes (255 bytes here): written, then
// replaced, which puts a temporary file of a short name of its own beside
// the target.
class LongNameTest : public OutputFileTest, public testing::WithParamInterface<size_t> {};

TEST_P(LongNameTest, IsWrittenAndThenReplaced)
{
    const std::string name = std::string(GetParam() - 4, 'a') + ".png";
    const std::string path = at(name);
    for (unsigned char shade : {10, 20}) {
        SCOPED_TRACE(shade == 10 ? "written" : "replaced");
        const unsigned char pixel[3] = {shade, shade, shade};
        std::string error;
        ASSERT_TRUE(writePngFile(path, pixel, 1, 1, 3, false, error)) << error;
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(readPngFile(path, rgba, width, height, error)) << error;
        EXPECT_EQ(rgba, (std::vector<unsigned char>{shade, shade, shade, 255}));
        EXPECT_EQ(entries(), std::set<std::string>{name});
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest, testing::Values(size_t(250), size_t(255)));

TEST_F(OutputFileTest, AbandoningLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string path = at("out.txt");
    writeText(path, "old");
    OutputFile file;
    std::string error;
    ASSERT_TRUE(openOutputFile(file, path, error)) << error;
    std::fputs("new", file.stream);
    abandonOutputFile(file);
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, ALinkKeepsPointingAtTheReplacedFileWhoseModeStays)
{
    const std::string real = at("real.png");
    writeText(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.png", folder / "link.png");
    const unsigned char pixel[3] = {9, 8, 7};
    std::string error;
    ASSERT_TRUE(writePngFile(at("link.png"), pixel, 1, 1, 3, false, error)) << error;

    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(readPngFile(real, rgba, width, height, error)) << error;
    EXPECT_EQ(rgba, (std::vector<unsigned char>{9, 8, 7, 255}));
    struct stat status;
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (std::set<std::string>{"link.png", "real.png"}));
}

TEST_F(OutputFileTest, ANewFileGetsTheModeOfTheUmask)
{
    const mode_t mask = umask(027);
    const unsigned char pixel[3] = {0, 0, 0};
    std::string error;
    const bool written = writePngFile(at("new.png"), pixel, 1, 1, 3, false, error);
    umask(mask);
    ASSERT_TRUE(written) << error;
    struct stat status;
    ASSERT_EQ(stat(at("new.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// SIGTERM, SIGINT, SIGHUP while a file is being written: the process dies
// of the signal and the temporary file goes with it.
struct NamedSignal {
    const char* name;
    int number;
};

const NamedSignal endingSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

class SignalWhileWritingTest : public OutputFileTest, public testing::WithParamInterface<NamedSignal> {};

TEST_P(SignalWhileWritingTest, RemovesTheTemporaryFile)
{
    const int signal = GetParam().number;
    const std::string path = at("picture.png");
    writeText(path, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        removeOutputFilesOnSignals();
        OutputFile file;
        std::string error;
        if (!openOutputFile(file, path, error))
            _exit(3);
        std::fputs("half", file.stream);
        raise(signal);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWritingTest, testing::ValuesIn(endingSignals), rowName<NamedSignal>);

TEST_F(OutputFileTest, AMissingOrBrokenPictureIsAReadErrorNamingTheFile)
{
    const std::string missing = at("missing.png");
    const std::string broken = at("broken.png");
    writeText(broken, "not a picture");
    for (const std::string& path : {missing, broken}) {
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        std::string error;
        EXPECT_FALSE(readPngFile(path, rgba, width, height, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

} // namespace

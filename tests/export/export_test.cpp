// ambrel-export run as a user runs it, its pictures checked against the
// frames the real program draws: the program itself runs here on the
// headless backend, through its own frame loop, with keys held as a user
// would hold them.
#include "export/gif_output.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "image/output_file.h"
#include "tests/support/image_compare.h"
#include "tests/shell/shell_support.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

#include <gif_lib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Image readImage(const fs::path& path)
{
    Image image;
    std::string error;
    EXPECT_TRUE(readPng(path.string(), image, error)) << error;
    return image;
}

// The part of `page` (bottom row first) whose top-left corner is (x, y)
// counted from the top.
Image cropImage(const Image& page, int x, int y, int width, int height)
{
    Image part;
    part.width = width;
    part.height = height;
    for (int row = 0; row < height; ++row) {
        const int from = page.height - 1 - (y + height - 1 - row);
        const auto start = page.rgb.begin() + (static_cast<long>(from) * page.width + x) * 3;
        part.rgb.insert(part.rgb.end(), start, start + width * 3);
    }
    return part;
}

std::string oneSpaced(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out += space ? ' ' : c;
    }
    return out;
}

struct Held {
    WPARAM key;
    int ticks; // held for ticks 1 to this
};

class ExportTest : public ShellTest, protected TempFolder {
protected:
    CommandRun runExport(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        return runCommand(AMBREL_EXPORT_PROGRAM, args, env);
    }

    // What the program shows after `ticks` ticks when a user starts it (No
    // to the fullscreen question) in a window of the given size, presses
    // `step`'s key for tick 1 and holds each of `holds` from tick 1.
    Image programFrame(int step, int ticks, const std::vector<Held>& holds = {}, int width = 640, int height = 480)
    {
        headlessReset();
        resetProgram();
        headlessAnswerMessageBox(IDNO);
        headlessSetFrameLimit(ticks + 2);
        if (width != 640 || height != 480)
            headlessAtFrame(0, [=] { headlessResizeClient(width, height); });
        const WPARAM key = static_cast<WPARAM>('0' + step);
        headlessAtFrame(0, [key] { headlessKeyDown(key); });
        headlessAtFrame(1, [key] { headlessKeyUp(key); });
        for (const Held& held : holds) {
            headlessAtFrame(0, [held] { headlessKeyDown(held.key); });
            headlessAtFrame(held.ticks, [held] { headlessKeyUp(held.key); });
        }
        headlessAtFrame(ticks + 1, [] { headlessClose(); });
        EXPECT_EQ(runProgram(), 0);
        return imageFromFrame(headlessPresentedImage());
    }
};

void expectSame(const Image& actual, const Image& expected, const std::string& what, int colour = 0, int pixels = 0)
{
    const ImageDifference difference = compareImages(actual, expected, colour);
    EXPECT_TRUE(difference.sameSize) << what << ": " << actual.width << "x" << actual.height << " against "
                                     << expected.width << "x" << expected.height;
    EXPECT_LE(difference.differingPixels, pixels) << what << ": largest colour distance " << difference.largestDistance;
}

// --- Stills are the program's frames -----------------------------------------------

struct StillCase {
    const char* name;
    int step;
    int tick;
    int yaw;   // the program: Left held for yaw ticks, or Right for -yaw
    int pitch; // Up held for pitch ticks, or Down for -pitch
    int width;
    int height;
};

void PrintTo(const StillCase& c, std::ostream* out)
{
    *out << c.name;
}

// End poses, poses half-way, other window sizes, and views turned both
// ways: the program turns the model about Y by the yaw first, then about
// X by the pitch, and a still turned in the other order differs from it in
// thousands of pixels at these angles.
const StillCase stillCases[] = {
    {"step3_end", 3, 226, 0, 0, 640, 480},
    {"step5_tick251", 5, 251, 0, 0, 640, 480},
    {"step9_end", 9, 181, 0, 0, 640, 480},
    {"step7_tick1", 7, 1, 0, 0, 640, 480},
    {"step4_small_window", 4, 170, 0, 0, 320, 240},
    {"step2_wide_window", 2, 90, 0, 0, 900, 300},
    {"step6_turned_left_down", 6, 35, 30, -15, 640, 480},
    {"step8_turned_right_up", 8, 183, -40, 25, 640, 480},
};

class StillTest : public ExportTest, public testing::WithParamInterface<StillCase> {};

TEST_P(StillTest, IsTheProgramsFrame)
{
    const StillCase& c = GetParam();
    std::vector<Held> holds;
    if (c.yaw != 0)
        holds.push_back({static_cast<WPARAM>(c.yaw > 0 ? VK_LEFT : VK_RIGHT), std::abs(c.yaw)});
    if (c.pitch != 0)
        holds.push_back({static_cast<WPARAM>(c.pitch > 0 ? VK_UP : VK_DOWN), std::abs(c.pitch)});
    ASSERT_GE(c.tick, std::max(std::abs(c.yaw), std::abs(c.pitch))) << "the turn must be done by the tick";
    const Image expected = programFrame(c.step, c.tick, holds, c.width, c.height);

    const fs::path still = folder / "still.png";
    const CommandRun run = runExport({"still", "--step", std::to_string(c.step), "--tick", std::to_string(c.tick),
                                      "--yaw", std::to_string(c.yaw), "--pitch", std::to_string(c.pitch), "--size",
                                      std::to_string(c.width) + "x" + std::to_string(c.height), "-o", still.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectSame(readImage(still), expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(Export, StillTest, testing::ValuesIn(stillCases),
                         [](const testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// The edge and the background only change pixels off the paper and on its
// rim: on white, every pixel the program draws black stays black, and every
// pixel it leaves black (background) turns white.
TEST_F(ExportTest, WhiteBackgroundKeepsTheOutlinesAndEdgesThePaper)
{
    const Image screen = programFrame(5, 503);
    const fs::path still = folder / "white.png";
    const CommandRun run = runExport({"still", "--step", "5", "--background", "white", "-o", still.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    const Image white = readImage(still);
    ASSERT_EQ(white.rgb.size(), screen.rgb.size());
    auto is = [](const Image& image, size_t i, uint8_t r, uint8_t g, uint8_t b) {
        return image.rgb[i] == r && image.rgb[i + 1] == g && image.rgb[i + 2] == b;
    };
    int edge = 0;
    int page = 0;
    for (size_t i = 0; i < screen.rgb.size(); i += 3) {
        if (is(screen, i, 255, 255, 255)) {
            edge += is(white, i, 0, 0, 0);
            ASSERT_TRUE(is(white, i, 0, 0, 0) || is(white, i, 255, 255, 255)) << "paper pixel " << i / 3;
        } else if (is(screen, i, 0, 0, 0)) {
            page += is(white, i, 255, 255, 255);
            ASSERT_TRUE(is(white, i, 0, 0, 0) || is(white, i, 255, 255, 255)) << "black pixel " << i / 3;
        } else {
            ASSERT_TRUE(is(white, i, screen.rgb[i], screen.rgb[i + 1], screen.rgb[i + 2])) << "text pixel " << i / 3;
        }
    }
    EXPECT_GT(edge, 300) << "the paper's rim is drawn";
    EXPECT_GT(page, 640 * 480 / 2) << "the background is white";
}

TEST_F(ExportTest, TransparentFitIsOpaqueOnlyOnThePaper)
{
    const fs::path icon = folder / "icon.png";
    const CommandRun run = runExport(
        {"still", "--step", "9", "--no-text", "--background", "transparent", "--size", "128x128", "-o", icon.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(readPngFile(icon.string(), rgba, width, height, error)) << error;
    ASSERT_EQ(width, 128);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(static_cast<size_t>(y) * 128 + static_cast<size_t>(x)) * 4];
            ASSERT_TRUE(p[3] == 0 || p[3] == 255);
            if (p[3] == 0)
                continue;
            ASSERT_TRUE((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2]) << "black or white paper only";
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // Fitted: the crane spans the picture's width but for the margins, and
    // is centred.
    EXPECT_GE(right - left + 1, 110);
    EXPECT_LE(std::abs((left + right) - (width - 1)), 3);
    EXPECT_LE(std::abs((top + bottom) - (height - 1)), 3);
}

// --- Animations ----------------------------------------------------------------------

struct GifFrames {
    std::vector<Image> frames;              // composed as a viewer shows them
    std::vector<std::vector<uint8_t>> rgba; // the same, top row first, alpha 0 where nothing shows
    std::vector<int> delays;                // hundredths of a second
    int total = 0;
};

// The frames as a viewer composes them: each image laid over what was
// shown, its transparent index leaving the pixel as it was; after an
// image of disposal 2 (restore to background) its rectangle shows
// nothing, as browsers clear it, and so does the screen before the first.
GifFrames decodeGif(const fs::path& path)
{
    GifFrames result;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    if (gif == nullptr)
        return result;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    const ColorMapObject* map = gif->SColorMap;
    const int nothing = -1;
    std::vector<int> canvas(static_cast<size_t>(width) * static_cast<size_t>(height), nothing);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control;
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& d = image.ImageDesc;
        bool outsideMap = false;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor)
                    continue;
                outsideMap = outsideMap || index >= map->ColorCount;
                canvas[static_cast<size_t>(d.Top + y) * static_cast<size_t>(width) + static_cast<size_t>(d.Left + x)] =
                    std::min(index, map->ColorCount - 1);
            }
        }
        EXPECT_FALSE(outsideMap) << "image " << i << " draws a colour the map does not have";
        Image frame;
        frame.width = width;
        frame.height = height;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int index = canvas[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                const GifColorType c = index == nothing ? GifColorType{0, 0, 0} : map->Colors[index];
                rgba.insert(rgba.end(), {c.Red, c.Green, c.Blue, static_cast<uint8_t>(index == nothing ? 0 : 255)});
            }
        }
        for (int y = height - 1; y >= 0; --y) {
            const auto row = rgba.begin() + static_cast<long>(y) * width * 4;
            for (int x = 0; x < width; ++x)
                frame.rgb.insert(frame.rgb.end(), row + x * 4, row + x * 4 + 3);
        }
        result.frames.push_back(std::move(frame));
        result.rgba.push_back(std::move(rgba));
        result.delays.push_back(control.DelayTime);
        result.total += control.DelayTime;
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    canvas[static_cast<size_t>(d.Top + y) * static_cast<size_t>(width) +
                           static_cast<size_t>(d.Left + x)] = nothing;
        }
    }
    DGifCloseFile(gif, &code);
    return result;
}

struct RateCase {
    int fps;
    int frames; // 69 ticks kept or dropped evenly
    int total;  // 69 / 60 s, in hundredths, and no hold
    int chosenFrame;
    int chosenTick; // the tick that frame shows
};

TEST_F(ExportTest, StepAnimationKeepsTheClockAndShowsTheProgramsFrames)
{
    const RateCase cases[] = {
        {30, 35, 115, 17, 35},
        {60, 69, 115, 33, 34},
    };
    const Image first = programFrame(6, 1);
    const Image last = programFrame(6, 69);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps");
        const fs::path gif = folder / "step6.gif";
        const CommandRun run = runExport({"animation", "--step", "6", "--text", "--fps", std::to_string(c.fps),
                                          "--hold", "0", "--size", "640x480", "-o", gif.string()});
        ASSERT_EQ(run.status(), 0) << run.err;
        const GifFrames decoded = decodeGif(gif);
        ASSERT_EQ(static_cast<int>(decoded.frames.size()), c.frames);
        EXPECT_EQ(decoded.total, c.total);
        expectSame(decoded.frames.front(), first, "first frame");
        expectSame(decoded.frames[static_cast<size_t>(c.chosenFrame)], programFrame(6, c.chosenTick), "chosen frame");
        expectSame(decoded.frames.back(), last, "end pose");
    }
}

TEST_F(ExportTest, LessonAnimationPlaysEveryStepFromItsStartAndHoldsItsEnd)
{
    const fs::path gif = folder / "lesson.gif";
    const CommandRun run = runExport({"animation", "--lesson", "--fps", "10", "--size", "160x120", "--no-text",
                                      "--frame", "lesson", "-o", gif.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    const GifFrames decoded = decodeGif(gif);
    // ceil(ticks / 6) frames a step at 10 fps; 2114 ticks are 35.23 s, and
    // each of the nine end poses is held 1 s.
    ASSERT_EQ(decoded.frames.size(), 31u + 31 + 38 + 57 + 84 + 12 + 42 + 31 + 31);
    EXPECT_EQ(decoded.total, 3523 + 900);
    const size_t step4Start = 31 + 31 + 38;
    EXPECT_GE(decoded.delays[step4Start - 1], 100) << "step 3's end pose is held";
    EXPECT_LT(decoded.delays[step4Start], 100);

    for (const auto& [frame, tick] : {std::pair<size_t, int>{step4Start, 1}, {step4Start + 56, 341}}) {
        const fs::path still = folder / "still.png";
        const CommandRun s = runExport({"still", "--step", "4", "--tick", std::to_string(tick), "--no-text", "--frame",
                                        "lesson", "--size", "160x120", "-o", still.string()});
        ASSERT_EQ(s.status(), 0) << s.err;
        expectSame(decoded.frames[frame], readImage(still), "step 4, tick " + std::to_string(tick));
    }
}

// Without the text an animation keeps one scale, fitted to every pose it
// passes through: step 4's flaps swing out beyond its end pose and must not
// be cut off at the picture's border.
TEST_F(ExportTest, AnimationWithoutTextKeepsTheWholeModelInTheFrame)
{
    const fs::path gif = folder / "step4.gif";
    const CommandRun run =
        runExport({"animation", "--step", "4", "--fps", "60", "--size", "160x120", "--no-text", "-o", gif.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    const GifFrames decoded = decodeGif(gif);
    ASSERT_EQ(decoded.frames.size(), 341u);
    for (size_t i = 0; i < decoded.frames.size(); ++i) {
        const Image& frame = decoded.frames[i];
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (x != 0 && y != 0 && x != frame.width - 1 && y != frame.height - 1)
                    continue;
                const uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * 160 + static_cast<size_t>(x)) * 3];
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "tick " << i + 1 << " reaches the border";
            }
        }
    }
    const fs::path still = folder / "still.png";
    const CommandRun s = runExport({"still", "--step", "4", "--tick", "200", "--no-text", "--frame", "run", "--size",
                                    "160x120", "-o", still.string()});
    ASSERT_EQ(s.status(), 0) << s.err;
    expectSame(decoded.frames[199], readImage(still), "tick 200");
}

uintmax_t fileSize(const fs::path& path)
{
    std::error_code code;
    const uintmax_t size = fs::file_size(path, code);
    EXPECT_FALSE(code) << path << ": " << code.message();
    return code ? 0 : size;
}

// Looks of an animation that code differently: the palette (a coloured
// side, the help text's blue and red, a transparent "nothing"), the
// background laid under a frame or cleared after it.
const std::vector<std::string> animationLooks[] = {
    {},
    {"--background", "white", "--text", "--color", "orange"},
    {"--background", "transparent"},
    {"--background", "transparent", "--text"},
    {"--background", "transparent", "--no-text", "--color", "green"},
};

std::string lookName(const std::vector<std::string>& look)
{
    std::string name;
    for (const std::string& word : look)
        name += (name.empty() ? "" : " ") + word;
    return name.empty() ? "the default look" : name;
}

std::vector<std::string> joined(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every frame of an animation, composed as a viewer composes it, is the
// picture the frames verb writes for that tick, pixel for pixel and with
// its transparency: where the paper moves off a transparent background
// the frame before must be cleared, and where it stays it may not be.
// Three processes, so runs meet inside the step.
TEST_F(ExportTest, AnimationShowsEveryFrameExactlyInEveryLook)
{
    for (const std::vector<std::string>& look : animationLooks) {
        SCOPED_TRACE(lookName(look));
        const fs::path gif = folder / "step6.gif";
        const fs::path frames = folder / "frames";
        const CommandRun run = runExport(joined({"animation", "--step", "6", "--fps", "60", "--hold", "0", "--size",
                                                 "160x120", "--jobs", "3", "-o", gif.string()},
                                                look));
        ASSERT_EQ(run.status(), 0) << run.err;
        const CommandRun written =
            runExport(joined({"frames", "--step", "6", "--size", "160x120", "-o", frames.string()}, look));
        ASSERT_EQ(written.status(), 0) << written.err;
        const GifFrames decoded = decodeGif(gif);
        ASSERT_EQ(decoded.rgba.size(), 69u);
        for (size_t i = 0; i < decoded.rgba.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "step6-%04zu.png", i + 1);
            std::vector<unsigned char> rgba;
            int width = 0, height = 0;
            std::string error;
            ASSERT_TRUE(readPngFile((frames / name).string(), rgba, width, height, error)) << error;
            ASSERT_TRUE(decoded.rgba[i] == rgba) << "frame " << i << " differs from " << name;
        }
        fs::remove_all(frames);
    }
}

struct SlowCase {
    const char* speed;
    int fps;
    int frames; // one a tick shown, however many frames' time it lasts
    int total;  // slowdown x 226 / 60 s, in hundredths, and no hold
};

// Slow motion stretches each tick, not the frame's choice of pictures: at
// 1/4 and 30 fps every tick of step 3 is one picture lasting 4 / 60 s on
// the clock, and each is the picture the frames verb writes 4 times for
// it at that speed, pixel for pixel.
TEST_F(ExportTest, SlowMotionShowsEachTickLongerOnTheSameClock)
{
    const SlowCase cases[] = {
        {"1/4", 30, 226, 1507},
        {"1/2", 60, 226, 753},
        {"1/8", 10, 226, 3013},
        {"1/2", 10, 76, 753},
    };
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " at " + std::to_string(c.fps) + " fps");
        const fs::path gif = folder / "step3.gif";
        const CommandRun run =
            runExport({"animation", "--step", "3", "--speed", c.speed, "--fps", std::to_string(c.fps), "--hold", "0",
                       "--size", "160x120", "--jobs", "3", "-o", gif.string()});
        ASSERT_EQ(run.status(), 0) << run.err;
        const GifFrames decoded = decodeGif(gif);
        ASSERT_EQ(static_cast<int>(decoded.frames.size()), c.frames);
        EXPECT_EQ(decoded.total, c.total);
    }
    const fs::path gif = folder / "step3.gif";
    const fs::path frames = folder / "frames";
    const CommandRun run = runExport({"animation", "--step", "3", "--speed", "1/4", "--size", "160x120", "--background",
                                      "transparent", "-o", gif.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    const CommandRun written = runExport({"frames", "--step", "3", "--speed", "1/4", "--size", "160x120",
                                          "--background", "transparent", "-o", frames.string()});
    ASSERT_EQ(written.status(), 0) << written.err;
    const GifFrames decoded = decodeGif(gif);
    ASSERT_EQ(decoded.rgba.size(), 226u);
    EXPECT_EQ(decoded.total, 1507 + 100) << "the hold as at the program's pace";
    for (size_t i = 0; i + 1 < decoded.delays.size(); ++i)
        ASSERT_TRUE(decoded.delays[i] == 6 || decoded.delays[i] == 7) << "tick " << i + 1 << ": " << decoded.delays[i];
    ASSERT_TRUE(fs::exists(frames / "step3-0904.png"));
    EXPECT_FALSE(fs::exists(frames / "step3-0905.png"));
    for (size_t i = 0; i < decoded.rgba.size(); ++i) {
        const int tick = static_cast<int>(i) + 1;
        auto fileOf = [](int n) {
            char name[32];
            std::snprintf(name, sizeof name, "step3-%04d.png", n);
            return std::string(name);
        };
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(readPngFile((frames / fileOf(4 * tick)).string(), rgba, width, height, error)) << error;
        ASSERT_TRUE(decoded.rgba[i] == rgba) << "frame " << i << " differs from " << fileOf(4 * tick);
        const std::string picture = readText(frames / fileOf(4 * tick));
        for (int copy = 4 * tick - 3; copy < 4 * tick; ++copy)
            ASSERT_EQ(readText(frames / fileOf(copy)), picture) << fileOf(copy) << " is tick " << tick << "'s picture";
    }
}

// Each run of frames starts from the frame before it (on a transparent
// background, at a frame where what the viewer shows is known from that
// frame alone), so the frames, and the file, are the same whatever the
// number of processes.
TEST_F(ExportTest, AnimationIsTheSameWhateverTheNumberOfProcesses)
{
    for (const std::vector<std::string>& look : {animationLooks[0], animationLooks[3]}) {
        SCOPED_TRACE(lookName(look));
        const fs::path one = folder / "one.gif";
        const fs::path eight = folder / "eight.gif";
        for (const auto& [jobs, gif] : {std::pair<const char*, fs::path>{"1", one}, {"8", eight}}) {
            const CommandRun run =
                runExport(joined({"animation", "--step", "3", "--jobs", jobs, "-o", gif.string()}, look));
            ASSERT_EQ(run.status(), 0) << run.err;
        }
        const GifFrames a = decodeGif(one);
        const GifFrames b = decodeGif(eight);
        ASSERT_EQ(a.frames.size(), 113u);
        ASSERT_EQ(b.frames.size(), a.frames.size());
        EXPECT_EQ(b.delays, a.delays);
        for (size_t i = 0; i < a.frames.size(); ++i)
            EXPECT_EQ(b.rgba[i], a.rgba[i]) << "frame " << i;
        EXPECT_EQ(readText(eight), readText(one));
    }
}

// Nothing is left for an optimiser to take off: gifsicle -O3 (changed
// rectangles, transparency where it codes shorter, its own LZW coder)
// makes nothing smaller of the exporter's GIF, and shows the same frames.
TEST_F(ExportTest, GifsicleCannotShrinkAnAnimation)
{
    const std::vector<std::string> looks[] = {{"--background", "black"},
                                              {"--background", "white"},
                                              {"--background", "white", "--text", "--color", "orange"},
                                              {"--background", "transparent"},
                                              {"--background", "transparent", "--text"}};
    for (const std::vector<std::string>& look : looks) {
        SCOPED_TRACE(lookName(look));
        const fs::path gif = folder / "step3.gif";
        const fs::path optimised = folder / "optimised.gif";
        const CommandRun run = runExport(joined({"animation", "--step", "3", "-o", gif.string()}, look));
        ASSERT_EQ(run.status(), 0) << run.err;
        const CommandRun o3 = runCommand(AMBREL_GIFSICLE, {"-O3", gif.string(), "-o", optimised.string()});
        ASSERT_EQ(o3.status(), 0) << o3.err;
        EXPECT_LE(fileSize(gif), fileSize(optimised));
        const GifFrames ours = decodeGif(gif);
        const GifFrames theirs = decodeGif(optimised);
        ASSERT_EQ(ours.frames.size(), theirs.frames.size());
        for (size_t i = 0; i < ours.frames.size(); ++i)
            ASSERT_EQ(ours.rgba[i], theirs.rgba[i]) << "frame " << i;
    }
}

// Pictures made to reach what the lesson's frames may not, for the GIF
// coder: a first frame whose code table fills (cleared or kept when full,
// whichever codes shorter) before rows of one colour longer than any run
// the table holds, to the image's end; then changes among pixels that stay
// (which may be coded as transparent, the table filling again), pixels
// turning to nothing on a transparent background, and a frame the same as
// the one before, all in rows whose width is no multiple of eight. Values 0-3 are black, white,
// blue and red, where nothing is -1; rows top first.
std::vector<std::vector<int>> coderFixture(bool transparent)
{
    const int width = 203, height = 181;
    uint32_t seed = 2026;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 3);
    };
    // On a transparent background nothing takes black's place.
    auto drawn = [transparent](int value) { return transparent && value == 0 ? -1 : value; };
    std::vector<int> first(static_cast<size_t>(width) * height, 1);
    auto at = [width](std::vector<int>& frame, int x, int y) -> int& {
        return frame[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
    };
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < width; ++x)
            at(first, x, y) = drawn(random());
    for (int x = 50; x < 60; ++x)
        at(first, x, 170) = 2;
    std::vector<int> second = first;
    for (int y = 10; y < 40; ++y)
        for (int x = 20; x < 61; ++x)
            at(second, x, y) = drawn(random());
    for (int y = 60; y < 71; ++y)
        for (int x = 0; x < width; ++x)
            at(second, x, y) = drawn(0);
    for (int y = 155; y < 176; ++y)
        for (int x = 100; x < 201; ++x)
            at(second, x, y) = 3;
    std::vector<int> third = second;
    for (int y = 155; y < 176; ++y)
        for (int x = 90; x < 201; ++x)
            at(third, x, y) = x < 191 ? 3 : 1;
    // Two corners too: the changed rectangle is the whole frame, nearly
    // all of it pixels that stay.
    at(third, 0, 0) = at(second, 0, 0) == 2 ? 3 : 2;
    at(third, width - 1, height - 1) = 2;
    return {first, second, third, third};
}

TEST_F(ExportTest, GifCoderShowsEveryPictureItIsGiven)
{
    const int width = 203, height = 181;
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
    for (const Background background : {Background::black, Background::transparent}) {
        const bool transparent = background == Background::transparent;
        SCOPED_TRACE(transparent ? "transparent" : "black");
        const std::vector<std::vector<int>> frames = coderFixture(transparent);
        AnimationChunk chunk;
        chunk.file = std::tmpfile();
        ASSERT_NE(chunk.file, nullptr);
        chunk.path = "the part";
        chunk.width = width;
        chunk.height = height;
        chunk.background = background;
        std::vector<std::vector<uint8_t>> expected; // top row first, as decoded
        std::string error;
        for (const std::vector<int>& frame : frames) {
            Picture picture;
            picture.width = width;
            picture.height = height;
            picture.rgba.resize(frame.size() * 4);
            std::vector<uint8_t> shown;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int value = frame[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
                    const uint8_t pixel[4] = {
                        value < 0 ? uint8_t(0) : colours[value][0], value < 0 ? uint8_t(0) : colours[value][1],
                        value < 0 ? uint8_t(0) : colours[value][2], static_cast<uint8_t>(value < 0 ? 0 : 255)};
                    std::memcpy(
                        &picture.rgba[(static_cast<size_t>(height - 1 - y) * width + static_cast<size_t>(x)) * 4],
                        pixel, 4);
                    shown.insert(shown.end(), pixel, pixel + 4);
                }
            }
            expected.push_back(shown);
            ASSERT_TRUE(gifCodec.addFrame(chunk, picture, 4, error)) << error;
        }
        ASSERT_TRUE(gifCodec.endChunk(chunk, nullptr, error)) << error;
        const fs::path gif = folder / "coded.gif";
        std::vector<AnimationChunk> chunks(1);
        chunks[0] = std::move(chunk);
        const bool joined = gifCodec.join(gif.string(), width, height, background, chunks, error);
        std::fclose(chunks[0].file);
        ASSERT_TRUE(joined) << error;
        const GifFrames decoded = decodeGif(gif);
        ASSERT_EQ(decoded.rgba.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(decoded.rgba[i] == expected[i]) << "frame " << i;
    }
}

// The GIF's parts are written in $TMPDIR, named in the error when they
// cannot be, and gone when the run ends.
TEST_F(ExportTest, AnimationPartsGoToTmpdirAndAreNamedWhenTheyCannotBeWritten)
{
    const fs::path scratch = folder / "scratch";
    fs::create_directory(scratch);
    const fs::path gif = folder / "lesson.gif";
    CommandLimits limits;
    limits.fileSize = 20000; // a write past it fails with "File too large"
    const CommandRun full =
        runCommand(AMBREL_EXPORT_PROGRAM, {"animation", "--lesson", "--jobs", "1", "-o", gif.string()},
                   {"TMPDIR=" + scratch.string()}, limits);
    EXPECT_EQ(full.status(), 1);
    EXPECT_EQ(full.err.rfind("ambrel-export: cannot write " + scratch.string() + "/ambrel-export-", 0), 0u) << full.err;
    EXPECT_NE(full.err.find("(a part of the GIF): File too large"), std::string::npos) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_FALSE(fs::exists(gif));

    const CommandRun missing =
        runExport({"animation", "--step", "6", "-o", gif.string()}, {"TMPDIR=" + (folder / "missing").string()});
    EXPECT_EQ(missing.status(), 1);
    EXPECT_EQ(missing.err.rfind("ambrel-export: cannot make a temporary file " + (folder / "missing").string() +
                                    "/ambrel-export-",
                                0),
              0u)
        << missing.err;
    EXPECT_NE(missing.err.find(": No such file or directory\n"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(gif));

    const CommandRun written =
        runExport({"animation", "--step", "6", "-o", gif.string()}, {"TMPDIR=" + scratch.string()});
    EXPECT_EQ(written.status(), 0) << written.err;
    EXPECT_TRUE(fs::is_empty(scratch));
}

// --- The sheet -------------------------------------------------------------------------

struct PaperCase {
    const char* option;
    const char* pageSize; // as pdfinfo gives it
};

// One panel of the sheet as --layout prints it.
struct LaidOut {
    std::string label;
    int page, x, y, width, height;
};

std::vector<LaidOut> readLayout(const std::string& text)
{
    std::vector<LaidOut> panels;
    std::istringstream lines(text);
    LaidOut p;
    while (lines >> p.label >> p.page >> p.x >> p.y >> p.width >> p.height)
        panels.push_back(p);
    return panels;
}

std::string labelOf(const FoldPhase& phase)
{
    return std::to_string(phase.step) + (phase.letter != 0 ? std::string(1, phase.letter) : std::string());
}

// Pixels of exactly this colour in a picture.
int countColour(const Image& image, uint8_t r, uint8_t g, uint8_t b)
{
    int count = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        count += image.rgb[i] == r && image.rgb[i + 1] == g && image.rgb[i + 2] == b;
    return count;
}

TEST_F(ExportTest, SheetPdfHasFourPagesEveryPhaseInReadingOrderAndTheColouredSide)
{
    const PaperCase papers[] = {{"a4", "595.276 x 841.89 pts (A4)"}, {"letter", "612 x 792 pts (letter)"}};
    for (const PaperCase& paper : papers) {
        SCOPED_TRACE(paper.option);
        const fs::path pdf = folder / "sheet.pdf";
        const CommandRun run = runExport({"sheet", "--paper", paper.option, "--layout", "-o", pdf.string()});
        ASSERT_EQ(run.status(), 0) << run.err;

        const CommandRun info = runCommand(AMBREL_PDFINFO, {pdf.string()});
        ASSERT_EQ(info.status(), 0) << info.err;
        EXPECT_NE(info.out.find("Pages:           4\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Page size:       " + std::string(paper.pageSize)), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Title:           Folding a paper crane\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Subject:         A folding diagram of the paper crane"), std::string::npos)
            << info.out;

        // The key, then panel after panel: its label, then its caption.
        const CommandRun text = runCommand(AMBREL_PDFTOTEXT, {pdf.string(), "-"});
        ASSERT_EQ(text.status(), 0) << text.err;
        const std::string words = oneSpaced(text.out);
        size_t at = words.find("Key to the symbols");
        EXPECT_NE(at, std::string::npos);
        for (const char* word :
             {"valley fold", "mountain fold", "fold and unfold", "turn over", "squash", "petal fold", "coloured side"})
            EXPECT_NE(words.find(word), std::string::npos) << word;
        for (const FoldPhase& phase : foldPhases) {
            const size_t label = words.find("Step " + labelOf(phase) + " ", at);
            ASSERT_NE(label, std::string::npos) << "panel " << labelOf(phase) << " in its place";
            // A panel seen otherwise than the others says so first.
            const std::string shown =
                phase.view.seen != nullptr ? std::string(phase.view.seen) + " " + phase.caption : phase.caption;
            const size_t caption = words.find(shown, label);
            EXPECT_NE(caption, std::string::npos) << "caption of " << labelOf(phase);
            at = label;
        }
        EXPECT_NE(words.find("The finished crane", at), std::string::npos);

        const std::vector<LaidOut> panels = readLayout(run.out);
        ASSERT_EQ(panels.size(), static_cast<size_t>(foldPhaseCount + 1));
        // The pages at the pictures' resolution; poppler's cairo output
        // draws the pictures pixel for pixel.
        const CommandRun pages =
            runCommand(AMBREL_PDFTOCAIRO, {"-r", "300", "-png", pdf.string(), (folder / "page").string()});
        ASSERT_EQ(pages.status(), 0) << pages.err;
        std::vector<Image> pageImages;
        for (int page = 1; page <= 4; ++page)
            pageImages.push_back(readImage(folder / ("page-" + std::to_string(page) + ".png")));
        for (const LaidOut& p : panels) {
            SCOPED_TRACE("panel " + p.label);
            ASSERT_TRUE(p.page >= 1 && p.page <= 4);
            const Image panel = cropImage(pageImages[p.page - 1], p.x, p.y, p.width, p.height);
            // White side up before the first fold; the coloured side shows
            // from then on (the grey of a symbol's smoothed edge is no side).
            if (p.label == "1")
                EXPECT_LT(countColour(panel, 208, 208, 208), p.width * p.height / 2000);
            else
                EXPECT_GT(countColour(panel, 208, 208, 208), p.width * p.height / 50);
        }
        // The finished crane: the lesson's own frame turned three-quarters,
        // with no symbol over it, at least 80 mm wide.
        const LaidOut& crane = panels.back();
        EXPECT_EQ(crane.label, "crane");
        const fs::path still = folder / "crane.png";
        const CommandRun s =
            runExport({"still", "--step", "9", "--no-text", "--frame", "pose", "--background", "white", "--color",
                       "grey", "--yaw", "60", "--pitch", "30", "--size",
                       std::to_string(crane.width) + "x" + std::to_string(crane.height), "-o", still.string()});
        ASSERT_EQ(s.status(), 0) << s.err;
        const Image cranePicture = readImage(still);
        expectSame(
            cropImage(pageImages[static_cast<size_t>(crane.page - 1)], crane.x, crane.y, crane.width, crane.height),
            cranePicture, "the crane");
        int left = crane.width, right = -1;
        for (int y = 0; y < cranePicture.height; ++y) {
            for (int x = 0; x < cranePicture.width; ++x) {
                const uint8_t* px = &cranePicture.rgb[(static_cast<size_t>(y) * crane.width + x) * 3];
                if (px[0] != 255 || px[1] != 255 || px[2] != 255) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GE((right - left + 1) * 25.4 / 300, 80.0) << "the crane's width in mm";
    }
}

struct SizeCase {
    std::vector<std::string> options;
    int pages;
    double leastModel; // mm across the model's larger side, in every panel's picture
    double leastPart;  // mm across the larger side of every panel's picture part
};

// The pictures as the PDF holds them (pdfimages: the rendered paper alone,
// without the symbols drawn over it), one a panel in reading order: every
// model large enough to fold from, inside its picture with a margin, and
// the panels of a step on one page on the sheet of two columns.
TEST_F(ExportTest, SheetPicturesAreLargeEnoughAndInsideTheirPanels)
{
    const SizeCase cases[] = {
        {{"--paper", "a4"}, 4, 30.0, 70.0},
        {{"--paper", "letter"}, 4, 30.0, 70.0},
        {{"--paper", "a4", "--large"}, 12, 75.0, 110.0},
        {{"--paper", "letter", "--large"}, 12, 70.0, 100.0},
    };
    const double mmPerPixel = 25.4 / 300;
    const double margin = 2.0; // mm between the model and its picture's edge
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(lookName(c.options));
        const fs::path pdf = folder / "sheet.pdf";
        const CommandRun run = runExport(joined({"sheet", "--layout", "-o", pdf.string()}, c.options));
        ASSERT_EQ(run.status(), 0) << run.err;
        const std::vector<LaidOut> panels = readLayout(run.out);
        ASSERT_EQ(panels.size(), static_cast<size_t>(foldPhaseCount + 1));
        const CommandRun info = runCommand(AMBREL_PDFINFO, {pdf.string()});
        EXPECT_NE(info.out.find("Pages:           " + std::to_string(c.pages) + "\n"), std::string::npos) << info.out;
        const fs::path images = folder / "images";
        fs::create_directories(images);
        const CommandRun listed = runCommand(AMBREL_PDFIMAGES, {"-png", pdf.string(), (images / "i").string()});
        ASSERT_EQ(listed.status(), 0) << listed.err;
        for (size_t i = 0; i < panels.size(); ++i) {
            const LaidOut& p = panels[i];
            SCOPED_TRACE("panel " + p.label);
            char name[32];
            std::snprintf(name, sizeof name, "i-%03zu.png", i);
            const Image picture = readImage(images / name);
            ASSERT_EQ(picture.width, p.width);
            ASSERT_EQ(picture.height, p.height);
            EXPECT_GE(std::max(p.width, p.height) * mmPerPixel, c.leastPart);
            int left = p.width, right = -1, top = p.height, bottom = -1;
            for (int y = 0; y < p.height; ++y) {
                for (int x = 0; x < p.width; ++x) {
                    const uint8_t* px =
                        &picture
                             .rgb[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3];
                    if (px[0] != 255 || px[1] != 255 || px[2] != 255) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            }
            ASSERT_GE(right, 0) << "no paper";
            EXPECT_GE(std::max(right - left + 1, bottom - top + 1) * mmPerPixel,
                      p.label == "crane" ? 80.0 : c.leastModel);
            EXPECT_GE(std::min({left, top, p.width - 1 - right, p.height - 1 - bottom}) * mmPerPixel, margin)
                << "the paper reaches the picture's edge";
        }
        // A step's panels on one page, where a page holds them.
        if (c.pages == 4) {
            for (size_t i = 1; i + 1 < panels.size(); ++i) {
                if (panels[i].label[0] == panels[i - 1].label[0]) {
                    EXPECT_EQ(panels[i].page, panels[i - 1].page) << panels[i].label;
                }
            }
        }
        fs::remove_all(images);
    }
}

// Another colour for the coloured side, and none: white on both sides.
TEST_F(ExportTest, SheetTakesTheColourOfThePaperOrNone)
{
    const fs::path png = folder / "sheet.png";
    const CommandRun coloured = runExport({"sheet", "--color", "#e06050", "--dpi", "60", "-o", png.string()});
    ASSERT_EQ(coloured.status(), 0) << coloured.err;
    EXPECT_GT(countColour(readImage(png), 0xe0, 0x60, 0x50), 10000);
    const CommandRun none = runExport({"sheet", "--color", "none", "--dpi", "60", "-o", png.string()});
    ASSERT_EQ(none.status(), 0) << none.err;
    EXPECT_EQ(countColour(readImage(png), 0xe0, 0x60, 0x50), 0);
    EXPECT_LT(countColour(readImage(png), 208, 208, 208), 500) << "nothing but smoothed edges in the grey";
}

// --- The sheet's face ------------------------------------------------------------------

const char* const liberationFolder = "/usr/share/fonts/truetype/liberation";

// A fontconfig configuration in `root`: the font folders `dirs`, a cache of
// its own, and the generic "Sans" sent to Liberation Mono.
std::string writeFontConfig(const fs::path& root, const std::vector<fs::path>& dirs)
{
    const fs::path path = root / "fonts.conf";
    std::ofstream config(path);
    config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const fs::path& dir : dirs)
        config << "  <dir>" << dir.string() << "</dir>\n";
    config << "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
           << "  <alias binding=\"strong\"><family>Sans</family><prefer><family>Liberation Mono</family></prefer>"
              "</alias>\n</fontconfig>\n";
    return "FONTCONFIG_FILE=" + path.string();
}

// The fonts a PDF embeds, by name without the subset's prefix.
std::set<std::string> embeddedFonts(const fs::path& pdf)
{
    const CommandRun run = runCommand(AMBREL_PDFFONTS, {pdf.string()});
    EXPECT_EQ(run.status(), 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line); // the heading
    std::getline(lines, line); // its rule
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not embedded: " << line;
        names.insert(name.substr(name.find('+') + 1));
    }
    return names;
}

// With every installed font and "Sans" matching another face, the sheet
// is still set in Liberation Sans alone.
TEST_F(ExportTest, SheetIsSetInLiberationSansWhateverSansMatches)
{
    const std::string config = writeFontConfig(folder, {"/usr/share/fonts"});
    const CommandRun sans = runCommand(AMBREL_FC_MATCH, {"-f", "%{family[0]}|%{file}", "Sans"}, {config});
    ASSERT_EQ(sans.status(), 0) << sans.err;
    EXPECT_EQ(sans.out.rfind("Liberation Mono|", 0), 0u)
        << "the configuration does not send Sans elsewhere: " << sans.out;

    const fs::path pdf = folder / "sheet.pdf";
    const CommandRun run = runExport({"sheet", "-o", pdf.string()}, {config});
    ASSERT_EQ(run.status(), 0) << run.err;
    EXPECT_EQ(embeddedFonts(pdf), (std::set<std::string>{"LiberationSans", "LiberationSans-Bold"}));
}

struct MissingFontCase {
    const char* name;
    std::vector<const char*> fonts; // files of the Liberation folder the configuration holds
    const char* damaged;            // one of them, cached and then overwritten with Liberation Mono
    const char* message;            // the one line on stderr, after "ambrel-export: "
};

void PrintTo(const MissingFontCase& c, std::ostream* out)
{
    *out << c.name;
}

const MissingFontCase missingFontCases[] = {
    {"OnlyOtherFaces",
     {"LiberationMono-Regular.ttf", "LiberationSerif-Bold.ttf"},
     nullptr,
     "the sheet's font Liberation Sans Regular is not installed: fontconfig gives Liberation Mono ("},
    {"NoBold",
     {"LiberationSans-Regular.ttf", "LiberationMono-Bold.ttf"},
     nullptr,
     "the sheet's font Liberation Sans Bold is not installed: fontconfig gives Liberation Sans ("},
    {"StaleCache",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
     "LiberationSans-Bold.ttf",
     "the sheet's font Liberation Sans Bold: fontconfig gives "},
};

class MissingFontTest : public ExportTest, public testing::WithParamInterface<MissingFontCase> {};

// Without Liberation Sans the sheet is not drawn in another face: one line
// naming the font and its package, exit 1, no file.
TEST_P(MissingFontTest, SaysSoInOneLineAndWritesNothing)
{
    const MissingFontCase& c = GetParam();
    const fs::path fonts = folder / "fonts";
    const fs::path out = folder / "out";
    fs::create_directory(fonts);
    fs::create_directory(out);
    for (const char* font : c.fonts) {
        ASSERT_TRUE(fs::exists(fs::path(liberationFolder) / font)) << "needs fonts-liberation";
        fs::copy_file(fs::path(liberationFolder) / font, fonts / font);
    }
    const std::string config = writeFontConfig(folder, {fonts});
    if (c.damaged != nullptr) {
        // Cached as Liberation Sans; the file then holds another face, the
        // folder unchanged, as after a damaged or replaced file.
        const CommandRun cache = runCommand(AMBREL_FC_CACHE, {}, {config});
        ASSERT_EQ(cache.status(), 0) << cache.err;
        std::ifstream other(fs::path(liberationFolder) / "LiberationMono-Bold.ttf", std::ios::binary);
        std::ofstream(fonts / c.damaged, std::ios::binary) << other.rdbuf();
    }

    // The sheet, and an animation's caption bar, which is set in the same face.
    for (const auto& [verb, name] : {std::pair<const char*, const char*>{"sheet", "sheet.pdf"},
                                     {"sheet", "sheet.png"},
                                     {"animation", "step6.gif"}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = {verb, "-o", (out / name).string()};
        if (std::string(verb) == "animation")
            args.insert(args.end(), {"--step", "6"});
        const CommandRun run = runExport(args, {config});
        EXPECT_EQ(run.status(), 1);
        EXPECT_EQ(run.err.rfind("ambrel-export: " + std::string(c.message), 0), 0u) << run.err;
        EXPECT_NE(run.err.find("install fonts-liberation"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Export, MissingFontTest, testing::ValuesIn(missingFontCases),
                         [](const testing::TestParamInfo<MissingFontCase>& info) { return info.param.name; });

// The step table's lines on the folds are the lesson's list in the README,
// line for line.
TEST(ExportCaptions, AreTheReadmesLessonList)
{
    const std::string readme = readText(fs::path(AMBREL_SOURCE_DIR) / "README.md");
    const size_t section = readme.find("\n## The lesson\n");
    ASSERT_NE(section, std::string::npos);
    std::istringstream lines(readme.substr(section + 1, readme.find("\n## ", section + 1) - section));
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        const std::string number = std::to_string(listed.size() + 1) + ". ";
        if (line.rfind(number, 0) == 0)
            listed.push_back(line.substr(number.size()));
    }
    ASSERT_EQ(listed.size(), static_cast<size_t>(foldStepCount));
    for (int step = 1; step <= foldStepCount; ++step)
        EXPECT_EQ(listed[static_cast<size_t>(step - 1)], foldSteps[step].caption) << "step " << step;
}

// The four pages side by side, a quarter inch apart.
TEST_F(ExportTest, SheetPngHasThePagesAtItsResolution)
{
    const fs::path png = folder / "sheet.png";
    const CommandRun run = runExport({"sheet", "--paper", "letter", "--dpi", "100", "-o", png.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    const Image page = readImage(png);
    EXPECT_EQ(page.width, 4 * 850 + 3 * 25);
    EXPECT_EQ(page.height, 1100);
}

// --- Bad command lines and outputs that cannot be written -------------------------

struct BadCase {
    std::vector<std::string> args; // "OUT" stands for a path in the test's folder
    int code;
    const char* message; // the one line on stderr, after "ambrel-export: "
};

TEST_F(ExportTest, BadCommandLinesSayWhatIsWrongAndWriteNothing)
{
    const BadCase cases[] = {
        {{}, 2, "give a verb: sheet, animation, still, frames or captions (see ambrel-export --help)"},
        {{"fold"}, 2, "'fold' is not a verb: give sheet, animation, still, frames or captions"},
        {{"captions", "--format", "html"}, 2, "--format: 'html' is not a format: give text or markdown"},
        {{"captions", "-o", "OUT.html"}, 2, "a captions file is written as FILE.txt or FILE.md"},
        {{"--version", "still"}, 2, "--version: takes nothing after it"},
        {{"still", "--step", "0", "-o", "OUT"}, 2, "--step: '0' is not a step: give 1 to 9"},
        {{"still", "--step", "10", "-o", "OUT"}, 2, "--step: '10' is not a step: give 1 to 9"},
        {{"still", "--step", "six", "-o", "OUT"}, 2, "--step: 'six' is not a step: give 1 to 9"},
        {{"still", "--step"}, 2, "--step: give a value"},
        {{"still", "--step", "6", "--tick", "70", "-o", "OUT"}, 2, "--tick: step 6 has 69 ticks: give 0 to 69"},
        {{"still", "--step", "6", "--tick", "-1", "-o", "OUT"}, 2, "--tick: '-1' is not a tick"},
        {{"still", "--step", "3", "--size", "0x480", "-o", "OUT"},
         2,
         "--size: '0x480' is not a size: give WIDTHxHEIGHT, each 1 to 8192"},
        {{"still", "--step", "3", "--size", "8193x10", "-o", "OUT"}, 2, "--size: '8193x10' is not a size"},
        {{"still", "--step", "3", "--size", "640", "-o", "OUT"}, 2, "--size: '640' is not a size"},
        {{"still", "--step", "3", "--size", "10X10", "-o", "OUT"}, 2, "--size: '10X10' is not a size"},
        {{"still", "--step", "3", "--size", " 10x10", "-o", "OUT"}, 2, "--size: ' 10x10' is not a size"},
        {{"still", "--step", "3", "--yaw", "360", "-o", "OUT"},
         2,
         "--yaw: '360' is not an angle: give whole degrees from -359 to 359"},
        {{"still", "--step", "3", "--background", "pink", "-o", "OUT"},
         2,
         "--background: 'pink' is not a background: give black, white or transparent"},
        {{"still", "--step", "3", "--frame", "page", "-o", "OUT"},
         2,
         "--frame: 'page' is not a framing: give window, pose, lesson or run"},
        {{"still", "--step", "3", "--text", "--frame", "pose", "-o", "OUT"},
         2,
         "--text: the help text goes with --frame window"},
        {{"still", "--step", "3"}, 2, "-o: give the file to write (-o FILE)"},
        {{"still", "--step", "3", "--fps", "30", "-o", "OUT"}, 2, "'--fps' is not an option of still"},
        {{"frames", "-o", "OUT"}, 2, "--step: give the step to show, 1 to 9"},
        {{"animation", "-o", "OUT.gif"}, 2, "--step: give the step to play, 1 to 9, or --lesson for all nine"},
        {{"animation", "--step", "3", "--lesson", "-o", "OUT.gif"}, 2, "--lesson: give either --step N or --lesson"},
        {{"animation", "--step", "3", "--fps", "0", "-o", "OUT.gif"},
         2,
         "--fps: '0' is not a frame rate: give 1 to 60 frames a second"},
        {{"animation", "--step", "3", "--fps", "61", "-o", "OUT.gif"}, 2, "--fps: '61' is not a frame rate"},
        {{"animation", "--step", "3", "--hold", "-1", "-o", "OUT.gif"},
         2,
         "--hold: '-1' is not a hold: give seconds from 0 to 10"},
        {{"animation", "--step", "3", "--jobs", "0", "-o", "OUT.gif"},
         2,
         "--jobs: '0' is not a number of processes: give 1 to 64"},
        // Files of the wrong kind, by the extensions each verb writes.
        {{"still", "--step", "3", "-o", "OUT.gif"}, 2, "-o: 'OUT/out.gif': a still is written as FILE.png"},
        {{"still", "--step", "3", "-o", "OUT/no-extension"}, 2, "a still is written as FILE.png"},
        {{"animation", "--step", "3", "-o", "OUT.png"}, 2, "-o: 'OUT/out.png': an animation is written as FILE.gif"},
        {{"sheet", "-o", "OUT.gif"}, 2, "a sheet is written as FILE.pdf or FILE.png"},
        // Every option once: a second would silently replace the first.
        {{"still", "--step", "3", "--step", "4", "-o", "OUT"}, 2, "--step: given twice: give it once"},
        {{"still", "--step", "3", "-o", "OUT", "--output=OUT.png"}, 2, "--output: given twice: give it once"},
        {{"animation", "--lesson", "-q", "--quiet", "-o", "OUT.gif"}, 2, "--quiet: given twice: give it once"},
        {{"still", "--step", "3", "--edge", "--no-edge", "-o", "OUT"}, 2, "--edge: give --edge or --no-edge, not both"},
        {{"sheet", "-o", "OUT.svg"}, 2, "a sheet is written as FILE.pdf or FILE.png"},
        {{"still", "--step", "1", "--color", "beige", "-o", "OUT.png"},
         2,
         "--color: 'beige' is not a colour: give none, #RRGGBB or one of grey, red"},
        {{"sheet", "--paper", "a3", "-o", "OUT.pdf"}, 2, "--paper: 'a3' is not a paper size: give a4 or letter"},
        {{"sheet", "--dpi", "150", "-o", "OUT.pdf"}, 2, "--dpi: a PDF sheet has 300-dpi pictures"},
        {{"sheet", "--dpi", "20", "-o", "OUT.png"}, 2, "--dpi: '20' is not a resolution: give 30 to 600"},
        // Outputs that cannot be written: the path and the system's reason.
        {{"still", "--step", "3", "-o", "OUT/missing/x.png"}, 1, "OUT/missing: No such file or directory"},
        {{"still", "--step", "3", "-o", "OUT/a-file/x.png"}, 1, "OUT/a-file/x.png: Not a directory"},
        {{"still", "--step", "3", "-o", "OUT/a-folder.png"}, 1, "OUT/a-folder.png: a directory, not a regular file"},
        {{"animation", "--step", "3", "-o", "OUT/missing/x.gif"}, 1, "OUT/missing: No such file or directory"},
        {{"sheet", "-o", "OUT/a-folder.png/../missing/x.pdf"}, 1, "No such file or directory"},
        {{"frames", "--step", "3", "-o", "OUT/a-file"}, 1, "OUT/a-file: Not a directory"},
    };
    std::ofstream(folder / "a-file") << "keep";
    fs::create_directory(folder / "a-folder.png");
    const std::string out = folder.string();
    for (const BadCase& c : cases) {
        std::vector<std::string> args;
        std::string line;
        for (const std::string& a : c.args) {
            if (a == "OUT" || a.rfind("OUT.", 0) == 0)
                args.push_back(out + "/out" + (a == "OUT" ? ".png" : a.substr(3)));
            else
                args.push_back(a.rfind("OUT", 0) == 0 ? out + a.substr(3) : a);
            line += a + " ";
        }
        SCOPED_TRACE(line);
        std::string message = c.message;
        for (size_t at; (at = message.find("OUT")) != std::string::npos;)
            message.replace(at, 3, out);
        const CommandRun run = runExport(args);
        EXPECT_EQ(run.status(), c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("ambrel-export: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Nothing new in the folder: no output, no temporary file.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a-file", "a-folder.png"}));
        EXPECT_EQ(readText(folder / "a-file"), "keep");
    }
}

// Without GL the export fails after its checks: the file that was there
// stays as it was, and no temporary file is left beside it.
TEST_F(ExportTest, FailedExportLeavesTheExistingFileUntouched)
{
    const char* outputs[][2] = {{"still", "old.png"}, {"animation", "old.gif"}, {"sheet", "old.pdf"}};
    for (const auto& [verb, name] : outputs) {
        SCOPED_TRACE(verb);
        const fs::path old = folder / name;
        std::ofstream(old) << "the old file";
        std::vector<std::string> args = {verb, "-o", old.string()};
        if (std::string(verb) != "sheet")
            args.insert(args.begin() + 1, {"--step", "3"});
        const CommandRun run = runExport(args, {"LIBGL_DRIVERS_PATH=/nonexistent", "EGL_LOG_LEVEL=fatal"});
        EXPECT_EQ(run.status(), 1);
        EXPECT_NE(run.err.find("ambrel-export: no off-screen OpenGL"), std::string::npos) << run.err;
        EXPECT_EQ(readText(old), "the old file");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        fs::remove(old);
    }
}

TEST_F(ExportTest, HelpOfEveryVerbDocumentsTheExitCodes)
{
    for (const char* verb : {"sheet", "animation", "still", "frames", "captions"}) {
        const CommandRun run = runExport({verb, "--help"});
        EXPECT_EQ(run.status(), 0);
        EXPECT_EQ(run.out.rfind("NAME\n    ambrel-export " + std::string(verb), 0), 0u) << run.out;
        EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos);
        EXPECT_NE(run.out.find("2 bad usage"), std::string::npos);
    }
    const CommandRun general = runExport({"--help"});
    EXPECT_EQ(general.status(), 0);
    EXPECT_NE(general.out.find("SYNOPSIS"), std::string::npos);
}

// Out of memory, wherever it runs out (the GL driver cannot be loaded, the
// picture's buffers do not fit, an allocation fails): one line from the
// parent, exit 1, nothing written. Not under AddressSanitizer, which
// reserves more address space than any of these limits.
TEST_F(ExportTest, OutOfMemoryIsSaidAsSuchWhicheverProcessRunsOut)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limits tried";
#endif
    struct MemoryCase {
        const char* verb;
        rlim_t kibibytes; // ulimit -v
    };
    const MemoryCase cases[] = {
        {"still", 100000}, // too little for Mesa's driver
        {"still", 300000}, // the driver, but no 8192 x 8192 buffers
        {"still", 1000000}, {"still", 1400000}, {"animation", 1000000},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " at " + std::to_string(c.kibibytes) + " KiB");
        const fs::path out = folder / (std::string(c.verb) == "still" ? "big.png" : "big.gif");
        CommandLimits limits;
        limits.addressSpace = c.kibibytes * 1024;
        const CommandRun run = runCommand(
            AMBREL_EXPORT_PROGRAM, {c.verb, "--step", "6", "--size", "8192x8192", "-o", out.string()}, {}, limits);
        EXPECT_EQ(run.status(), 1) << run.err;
        // One line, the parent's: no word of the driver's loader or of EGL.
        EXPECT_EQ(run.err.rfind("ambrel-export: not enough memory for a 8192x8192 picture (", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find("no off-screen OpenGL"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(folder)) << "nothing written, no temporary file";
    }
}

// The children of `pid`, as /proc lists them.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;)
        children.push_back(child);
    return children;
}

// Whether `pid` has a file open in `folder` (named, or unnamed there).
bool writesInto(pid_t pid, const fs::path& folder)
{
    std::error_code code;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code)) {
        const fs::path target = fs::read_symlink(entry.path(), code);
        if (!code && target.string().rfind(folder.string() + "/", 0) == 0)
            return true;
    }
    return false;
}

// A rendering process killed by SIGKILL (as the out-of-memory killer
// would) while it writes its picture leaves nothing: its file has no name
// yet, or, where the file system cannot do that, the parent removes it.
TEST_F(ExportTest, AKilledRenderingProcessLeavesNothing)
{
    struct KillCase {
        const char* name;
        bool namedTemporary; // the file system of the fallback, preloaded
    };
    for (const KillCase& c : {KillCase{"unnamed", false}, KillCase{"named", true}}) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
        if (c.namedTemporary)
            continue; // AddressSanitizer's run-time must be the first library
#endif
        const fs::path out = folder / "out";
        fs::create_directory(out);
        const fs::path log = folder / "stderr";
        const std::string still = (out / "big.png").string();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.namedTemporary)
                setenv("LD_PRELOAD", AMBREL_NO_UNNAMED_FILES, 1);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            execl(AMBREL_EXPORT_PROGRAM, AMBREL_EXPORT_PROGRAM, "still", "--step", "9", "--size", "8192x8192", "-o",
                  still.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The worker, once it writes into the folder.
        pid_t worker = 0;
        for (int tries = 0; tries < 120000 && worker == 0; ++tries) {
            for (pid_t child : childrenOf(pid)) {
                if (writesInto(child, out))
                    worker = child;
            }
            if (worker == 0)
                usleep(1000);
        }
        if (worker != 0)
            kill(worker, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_NE(worker, 0) << "the rendering process never wrote into the folder";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << readText(log);
        EXPECT_NE(readText(log).find("ambrel-export: a rendering process was killed (SIGKILL"), std::string::npos)
            << readText(log);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
        fs::remove_all(out);
    }
}

// Frames that cannot all be written (a full disk, here a file-size limit
// that some frames pass): a folder the run made goes whole; in a folder
// that was there, the frames written stay, each one whole.
TEST_F(ExportTest, FramesThatCannotAllBeWrittenLeaveNoFolderTheRunMade)
{
    CommandLimits limits;
    limits.fileSize = 3900; // the frames at 400x300 take 3.5 to 4.1 kB
    const fs::path made = folder / "new";
    const CommandRun run = runCommand(
        AMBREL_EXPORT_PROGRAM,
        {"frames", "--step", "5", "--text", "--size", "400x300", "-o", (made / "frames").string()}, {}, limits);
    EXPECT_EQ(run.status(), 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(made));

    const fs::path there = folder / "there";
    fs::create_directory(there);
    const CommandRun again =
        runCommand(AMBREL_EXPORT_PROGRAM,
                   {"frames", "--step", "5", "--text", "--size", "400x300", "-o", there.string()}, {}, limits);
    EXPECT_EQ(again.status(), 1);
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(there)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("step5-", 0), 0u) << name << ": no temporary file";
        Image frame;
        std::string error;
        EXPECT_TRUE(readPng(entry.path().string(), frame, error)) << error;
        ++frames;
    }
    EXPECT_LT(frames, 503);
}

// A manual that does not reach standard output is an error, as any write.
TEST_F(ExportTest, HelpThatCannotBeWrittenIsAnError)
{
    for (const char* verb : {"--help", "still"}) {
        SCOPED_TRACE(verb);
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", AMBREL_EXPORT_PROGRAM, verb};
        if (std::string(verb) != "--help")
            args.push_back("--help");
        const CommandRun run = runCommand("/bin/sh", args);
        EXPECT_EQ(run.status(), 1);
        EXPECT_EQ(run.err, "ambrel-export: cannot write to standard output: No space left on device\n");
    }
}

// On a terminal the progress is a bar redrawn in place; a terminal that
// says it cannot take control codes (TERM=dumb) gets plain lines instead.
TEST_F(ExportTest, ProgressOnADumbTerminalIsPlainLines)
{
    struct TermCase {
        const char* term;
        bool controlCodes;
    };
    for (const TermCase& c : {TermCase{"dumb", false}, TermCase{"xterm", true}}) {
        SCOPED_TRACE(c.term);
        const fs::path frames = folder / c.term;
        // Long enough for the progress to show (after half a second).
        const std::string command = "TERM=" + std::string(c.term) + " " + AMBREL_EXPORT_PROGRAM +
                                    " frames --step 5 --jobs 1 --size 400x300 -o " + frames.string();
        const CommandRun run = runCommand(AMBREL_SCRIPT, {"-qec", command, "/dev/null"});
        ASSERT_EQ(run.status(), 0) << run.out << run.err;
        EXPECT_NE(run.out.find("503 frames"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\033') != std::string::npos, c.controlCodes) << run.out;
        if (!c.controlCodes) {
            EXPECT_EQ(run.out.find('\r') == std::string::npos || run.out.find("\r\n") != std::string::npos, true);
            EXPECT_NE(run.out.find("ambrel-export: "), std::string::npos) << run.out;
        }
    }
}

// --- The caption bar and the captions -------------------------------------------------

// The rows the caption bar takes at the bottom of a frame (its rows run
// bottom-up): up to the bar's black top rule.
int barRows(const Image& frame)
{
    int rows = 0;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* row = &frame.rgb[static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 3];
        // The bar's top rule is the first all-black row from the bottom.
        bool rule = true;
        for (int x = 0; x < frame.width && rule; ++x)
            rule = row[x * 3] == 0;
        if (rule && rows > 0)
            return rows;
        ++rows;
    }
    return 0;
}

// By default an animation has no help lines and no prompt but a caption
// bar in black and white with the step and its phase's sentence, legible
// at the default size and at 320 x 240; it changes with the phase.
TEST_F(ExportTest, AnimationHasTheCaptionBarInsteadOfTheHelpLines)
{
    for (const char* size : {"480x360", "320x240"}) {
        SCOPED_TRACE(size);
        const fs::path gif = folder / "step5.gif";
        const CommandRun run =
            runExport({"animation", "--step", "5", "--fps", "10", "--size", size, "-o", gif.string()});
        ASSERT_EQ(run.status(), 0) << run.err;
        const GifFrames decoded = decodeGif(gif);
        ASSERT_EQ(decoded.frames.size(), 84u);
        std::vector<uint8_t> bars[3]; // a frame of phases 5a, 5b and 5c
        for (size_t i = 0; i < decoded.frames.size(); ++i) {
            const Image& frame = decoded.frames[i];
            EXPECT_EQ(countColour(frame, 0, 0, 255), 0) << "help-line blue in frame " << i;
            EXPECT_EQ(countColour(frame, 255, 0, 0), 0) << "prompt red in frame " << i;
            const int rows = barRows(frame);
            ASSERT_GE(rows, frame.height / 10) << "frame " << i;
            ASSERT_LE(rows, frame.height / 3) << "frame " << i;
            const auto bar =
                std::vector<uint8_t>(frame.rgb.begin(), frame.rgb.begin() + static_cast<long>(rows) * frame.width * 3);
            int black = 0;
            for (size_t k = 0; k < bar.size(); k += 3) {
                ASSERT_TRUE((bar[k] == 0 || bar[k] == 255) && bar[k] == bar[k + 1] && bar[k] == bar[k + 2]);
                black += bar[k] == 0;
            }
            EXPECT_GT(black, static_cast<int>(bar.size() / 3 / 50)) << "the caption's text in frame " << i;
            for (const auto& [index, tick] : {std::pair<int, int>{0, 30}, {1, 200}, {2, 470}}) {
                if (i == static_cast<size_t>(tick / 6))
                    bars[index] = bar;
            }
        }
        EXPECT_NE(bars[0], bars[1]);
        EXPECT_NE(bars[1], bars[2]);
    }
}

// The captions as text: every step's line, every phase's label, sentence
// and symbols, in the lesson's order; Markdown by the file's name.
TEST_F(ExportTest, CaptionsWriteEveryPhaseWithItsSymbols)
{
    const CommandRun text = runExport({"captions"});
    ASSERT_EQ(text.status(), 0) << text.err;
    size_t at = 0;
    for (const FoldPhase& phase : foldPhases) {
        const std::string line = "  " + labelOf(phase) + ". " + phase.caption;
        const size_t found = text.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    EXPECT_NE(text.out.find("Step 5: " + std::string(foldSteps[5].caption)), std::string::npos);
    EXPECT_NE(text.out.find("  1. Fold the square in half"), std::string::npos);
    EXPECT_NE(text.out.find("Symbols: valley fold."), std::string::npos);
    EXPECT_NE(text.out.find("Symbols: turn over."), std::string::npos);
    EXPECT_NE(text.out.find("Symbols: fold and unfold, leaves creases."), std::string::npos);
    EXPECT_NE(text.out.find("a squash fold. Symbols: squash, valley fold."), std::string::npos);
    EXPECT_NE(text.out.find("press them flat. Symbols: press flat."), std::string::npos);
    EXPECT_NE(text.out.find("Symbols: valley fold, mountain fold."), std::string::npos) << "the wings, front and back";

    const fs::path md = folder / "crane.md";
    const CommandRun markdown = runExport({"captions", "-o", md.string()});
    ASSERT_EQ(markdown.status(), 0) << markdown.err;
    const std::string written = readText(md);
    EXPECT_EQ(written.rfind("# Folding a paper crane\n", 0), 0u);
    EXPECT_NE(written.find("\n## Step 6: "), std::string::npos);
    EXPECT_NE(written.find("\n- **5b** " + std::string(foldPhases[9].caption) + " *Symbols: "), std::string::npos);
}

// Frames: a numbered file per tick, in a folder made for them.
TEST_F(ExportTest, FramesWritesOnePictureATickIntoANewFolder)
{
    const fs::path frames = folder / "new" / "frames";
    const CommandRun run = runExport({"frames", "--step", "6", "--text", "--size", "320x240", "-o", frames.string()});
    ASSERT_EQ(run.status(), 0) << run.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 69);
    expectSame(readImage(frames / "step6-0034.png"), programFrame(6, 34, {}, 320, 240), "tick 34");
    expectSame(readImage(frames / "step6-0069.png"), programFrame(6, 69, {}, 320, 240), "tick 69");
}

} // namespace

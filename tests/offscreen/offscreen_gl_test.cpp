// The off-screen GL of the headless backend, on its own (no window layer in
// this program): framebuffers of any size read back what was drawn, each
// context keeps its own, and a failure says why in one line.
#include "platform/headless/offscreen_gl.h"

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Lines of `text` that start with `prefix`.
int countLines(const std::string& text, const std::string& prefix)
{
    int count = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        count += text.compare(start, prefix.size(), prefix) == 0;
        start = end + 1;
    }
    return count;
}

struct Size {
    const char* name;
    int width, height;         // asked for
    int realWidth, realHeight; // what the framebuffer has
};

const Size sizes[] = {
    {"program_window", 640, 480, 640, 480},
    {"one_pixel", 1, 1, 1, 1},
    {"odd", 3, 5, 3, 5},
    {"minimized", 0, 0, 1, 1},
    {"wide", 2000, 2, 2000, 2},
};

class FramebufferSizeTest : public testing::TestWithParam<Size> {};

TEST_P(FramebufferSizeTest, ReadsBackTheClearColourOverTheWholeFramebuffer)
{
    const Size& size = GetParam();
    OffscreenContext* context = createOffscreenContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(makeOffscreenContextCurrent(context));
    bool resized = false;
    ASSERT_TRUE(sizeOffscreenFramebuffer(*context, size.width, size.height, &resized));
    EXPECT_TRUE(resized);
    EXPECT_EQ(offscreenWidth(*context), size.realWidth);
    EXPECT_EQ(offscreenHeight(*context), size.realHeight);

    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> rgba;
    readOffscreenPixels(*context, rgba);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(size.realWidth * size.realHeight * 4));
    // 8 bits a channel, exact: 0.2 * 255 = 51, and so on.
    int wrong = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        wrong += rgba[i] != 51 || rgba[i + 1] != 102 || rgba[i + 2] != 153 || rgba[i + 3] != 255;
    EXPECT_EQ(wrong, 0);

    EXPECT_TRUE(sizeOffscreenFramebuffer(*context, size.width, size.height, &resized));
    EXPECT_FALSE(resized) << "the same size again keeps the framebuffer";
    destroyOffscreenContext(context);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FramebufferSizeTest, testing::ValuesIn(sizes),
                         [](const testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

TEST(OffscreenContextTest, EachContextKeepsItsOwnFramebuffer)
{
    OffscreenContext* first = createOffscreenContext();
    OffscreenContext* second = createOffscreenContext();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const float colours[2][3] = {{1, 0, 0}, {0, 0, 1}};
    OffscreenContext* contexts[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(makeOffscreenContextCurrent(contexts[i]));
        ASSERT_TRUE(sizeOffscreenFramebuffer(*contexts[i], 4, 4));
        glClearColor(colours[i][0], colours[i][1], colours[i][2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ASSERT_TRUE(makeOffscreenContextCurrent(first));
    ASSERT_TRUE(sizeOffscreenFramebuffer(*first, 4, 4));
    std::vector<uint8_t> rgba;
    readOffscreenPixels(*first, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    destroyOffscreenContext(first);
    EXPECT_TRUE(makeOffscreenContextCurrent(second));
    destroyOffscreenContext(second);
    EXPECT_TRUE(makeOffscreenContextCurrent(nullptr));
}

TEST(OffscreenContextTest, AFramebufferTooLargeSaysSoOnceInOneLine)
{
    OffscreenContext* context = createOffscreenContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(makeOffscreenContextCurrent(context));
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    const int tooLarge = largest + 1;
    testing::internal::CaptureStderr();
    const bool sized = sizeOffscreenFramebuffer(*context, tooLarge, 2);
    const bool sizedAgain = sizeOffscreenFramebuffer(*context, tooLarge, 2);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sized);
    EXPECT_FALSE(sizedAgain);
    EXPECT_EQ(countLines(errors, "ambrel: off-screen framebuffer of " + std::to_string(tooLarge) +
                                     " x 2 pixels incomplete: GL_FRAMEBUFFER_"),
              1)
        << errors;
    // A size that fits works again.
    EXPECT_TRUE(sizeOffscreenFramebuffer(*context, 8, 8));
    destroyOffscreenContext(context);
}

// The display is opened once per process: the case runs in a process of
// its own, started afresh ("threadsafe" death tests run the test binary
// again), and checks what it wrote to stderr itself.
int contextsWithoutADriver()
{
    setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
    testing::internal::CaptureStderr();
    const bool firstFailed = createOffscreenContext() == nullptr;
    const bool secondFailed = createOffscreenContext() == nullptr;
    const std::string errors = testing::internal::GetCapturedStderr();
    std::fputs(errors.c_str(), stderr);
    if (!firstFailed || !secondFailed)
        return 1; // a context without a driver
    return countLines(errors, "ambrel: ") == 1 ? 0 : 2;
}

TEST(OffscreenContextTest, NoGlDriverIsOneLineNamingTheEglErrorAndEveryLaterContextFailsQuietly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(contextsWithoutADriver()), testing::ExitedWithCode(0),
                "ambrel: eglInitialize of the surfaceless display failed: EGL_NOT_INITIALIZED\n");
}

} // namespace

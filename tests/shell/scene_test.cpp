// drawScene read back as pixels from a real 640 x 480 render window: the
// help lines, the prompt of each step, and the flat sheet.
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "lesson/controller.h"
#include "lesson/pace.h"
#include "platform/gl.h"
#include "render/scene.h"
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Draws the lesson's scene in a window of this size, presents it and reads the pixels back as one
// mask for each colour. Text is compared with a reference image that the test prints itself, and
// text and sheet are also checked against positions worked out by project, which does not use GL.
// Each test sets the global step, view or pace first and draws afterwards, since drawScene takes
// no arguments and reads that state.
const int width = 640;
const int height = 480;

// Where a point given in eye coordinates lands in the window, by the
// program's projection: 45 degrees vertical field of view, aspect 4 / 3.
struct WindowPoint {
    // In pixels, with y counted upwards from the bottom edge as GL does.
    double x, y;
};

// The point must lie in front of the eye, so z is negative. For scene point (-25, 22) the eye
// coordinates are (-25, 17, -50); f is 2.414 and f / aspect 1.811, which gives x = 320 * (1 -
// 0.905), about 30, and y = 240 * (1 + 0.821), about 437.
WindowPoint project(double x, double y, double z)
{
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    const double aspect = static_cast<double>(width) / height;
    return {width / 2.0 * (1.0 + f / aspect * x / -z), height / 2.0 * (1.0 + f * y / -z)};
}

// The camera sits 5 units up and 50 back from the scene's origin.
WindowPoint projectScene(double x, double y, double z = 0.0)
{
    return project(x, y - 5.0, z - 50.0);
}

// The position is in scene units on the plane z = 0, before the camera's shift, and marks where
// the baseline starts.
struct Line {
    Rgb colour;
    float x, y;
    const char* text;
};

// The first line is the longest with 31 characters, the number the width checks use. Lines are 2
// units apart, about 23 pixels at this distance.
const Line helpLines[] = {
    {blue, -25.0f, 22.0f, "Use Arrow Keys to Rotate image."},
    {blue, -25.0f, 20.0f, "' R '--- Reset the view"},
    {blue, -25.0f, 18.0f, "'Esc'--- Quit."},
    {blue, -25.0f, 16.0f, " 'F1'--- Switch screen mode."},
};

// Indexed by stepIndex. Each text names the key of the following step, so entry 3 says 4 and entry
// 9 leads back to 0.
const char* const prompts[10] = {
    "Press 1 to next step", "Press 2 to next step",           "Press 3 to next step", "Press 4 to next step",
    "Press 5 to next step", "Press 6 to next step",           "Press 7 to next step", "Press 8 to next step",
    "Press 9 to next step", "Press 0 to go to the beginning",
};

class SceneTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(createRenderWindow("Ambrel", width, height, 16, false));
    }

    // Returns a copy of the presented image, so a test can draw again and compare the two.
    static HeadlessImage scene()
    {
        EXPECT_TRUE(drawScene());
        SwapBuffers(deviceContext);
        return headlessPresentedImage();
    }

    // The lines alone, each printed at its place in front of the camera.
    static HeadlessImage text(const std::vector<Line>& lines)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        // The same camera shift as in projectScene; the two must agree with each other and with
        // drawScene.
        glTranslatef(0.0f, -5.0f, -50.0f);
        for (const Line& line : lines) {
            // The colour has to be set before glRasterPos2f, which stores the current colour for
            // the bitmaps that follow.
            glColor3ub(line.colour.r, line.colour.g, line.colour.b);
            glRasterPos2f(line.x, line.y);
            printText("%s", line.text);
        }
        SwapBuffers(deviceContext);
        return headlessPresentedImage();
    }
};

struct Box {
    // Starts inside out, so the first matching pixel sets all four edges. If none matches, right
    // stays at -1, below left, and the box counts as empty.
    int left = width, bottom = height, right = -1, top = -1; // inclusive

    bool empty() const { return right < left; }
};

// Rows are stored from the bottom up, so the greatest y is the top edge.
Box boundingBox(const HeadlessImage& image, Rgb colour)
{
    Box box;
    const std::vector<bool> mask = colourMask(image, colour);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!mask[static_cast<size_t>(y * image.width + x)])
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
        }
    }
    return box;
}

// A 24-pixel font: glyphs reach at most 20 pixels above the baseline and 8
// below it, and advance 12 to 16 pixels.
void expectTextNear(const Box& box, WindowPoint firstBaseline, WindowPoint lastBaseline, int longest)
{
    // Ends this helper only; the edges of an empty box would make the checks below meaningless.
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.left, firstBaseline.x, 3.0);
    // The last glyph need not fill its cell, hence the 16 pixels taken off. For 31 characters
    // starting at x = 30 the right edge must lie between about 386 and 526.
    EXPECT_GE(box.right, firstBaseline.x + longest * 12 - 16);
    EXPECT_LE(box.right, firstBaseline.x + longest * 16);
    EXPECT_LE(box.top, firstBaseline.y + 20);
    EXPECT_GE(box.top, firstBaseline.y + 10);
    EXPECT_GE(box.bottom, lastBaseline.y - 8);
    EXPECT_LE(box.bottom, lastBaseline.y + 2);
}

class PromptTest : public SceneTest, public testing::WithParamInterface<int> {};

TEST_P(PromptTest, HelpLinesAndThePromptOfTheStep)
{
    stepIndex = GetParam();
    const HeadlessImage drawn = scene();
    // Steps -1 and 10 lie just outside the prompts on either side and must draw the help lines
    // alone.
    const bool hasPrompt = stepIndex >= 0 && stepIndex <= 9;

    std::vector<Line> expected(std::begin(helpLines), std::end(helpLines));
    if (hasPrompt)
        expected.push_back({red, -12.5f, -14.0f, prompts[stepIndex]});
    const HeadlessImage reference = text(expected);

    EXPECT_TRUE(colourMask(drawn, blue) == colourMask(reference, blue)) << "help lines differ";
    EXPECT_TRUE(colourMask(drawn, red) == colourMask(reference, red)) << "prompt differs";
    // The reference is printed with the same printText and would share its mistakes, so the place
    // and size are also checked against computed positions.
    expectTextNear(boundingBox(drawn, blue), projectScene(-25, 22), projectScene(-25, 16), 31);
    if (hasPrompt)
        expectTextNear(boundingBox(drawn, red), projectScene(-12.5, -14), projectScene(-12.5, -14),
                       static_cast<int>(std::strlen(prompts[stepIndex])));
    else
        EXPECT_EQ(countColour(drawn, red), 0);
}

// Range leaves out its end, so the steps run from -1 to 10. A test name may not contain a minus
// sign, so -1 gets a name of its own.
INSTANTIATE_TEST_SUITE_P(Steps, PromptTest, testing::Range(-1, 11), [](const testing::TestParamInfo<int>& info) {
    return info.param < 0 ? std::string("Minus1") : "Step" + std::to_string(info.param);
});

TEST_F(SceneTest, TextDoesNotTurnWithTheView)
{
    const HeadlessImage straight = scene();
    viewYaw = 40;
    viewPitch = -30;
    const HeadlessImage turned = scene();

    EXPECT_TRUE(colourMask(turned, blue) == colourMask(straight, blue));
    EXPECT_TRUE(colourMask(turned, red) == colourMask(straight, red));
    // Without this, a scene that ignored the view angles would pass the two checks above.
    EXPECT_FALSE(colourMask(turned, white) == colourMask(straight, white)) << "the sheet did not turn";
}

struct ShapeCase {
    const char* name;
    int width, height;
    bool helpLines;
    bool prompt;
};

// Text keeps its place in the view: at 25 units left of the centre the
// help lines need a width of 1.21 heights, the prompt at 12.5 half that.
const ShapeCase shapeCases[] = {
    {"Wide", 800, 600, true, true},
    {"Square", 480, 480, false, true},
    {"Tall", 300, 600, false, false},
};

class ShapeTest : public SceneTest, public testing::WithParamInterface<ShapeCase> {};

// GL drops bitmaps whose raster position lies outside the view, so a line that starts beyond the
// left edge vanishes whole instead of being cut. The square window, with a ratio of 1, loses the
// help lines but keeps the prompt; at 0.5 both are gone.
TEST_P(ShapeTest, TextOutsideTheViewIsNotDrawn)
{
    headlessResizeClient(GetParam().width, GetParam().height);
    const HeadlessImage drawn = scene();
    ASSERT_EQ(drawn.width, GetParam().width);
    EXPECT_EQ(countColour(drawn, blue) > 0, GetParam().helpLines);
    EXPECT_EQ(countColour(drawn, red) > 0, GetParam().prompt);
    EXPECT_GT(countColour(drawn, white), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, ShapeTest, testing::ValuesIn(shapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

struct SheetCase {
    const char* name;
    int yaw, pitch;
    bool faceOn; // else seen edge-on
};

const SheetCase sheetCases[] = {
    {"FacingTheViewer", 0, 0, true},
    {"FromBehind", 180, 0, true}, // no face culling
    {"EdgeOn", 90, 0, false},
};

class SheetTest : public SceneTest, public testing::WithParamInterface<SheetCase> {};

TEST_P(SheetTest, WhereTheProjectionPutsIt)
{
    viewYaw = GetParam().yaw;
    viewPitch = GetParam().pitch;
    const HeadlessImage drawn = scene();
    const std::vector<bool> sheet = colourMask(drawn, white);

    if (!GetParam().faceOn) {
        // Seen from the side the sheet shrinks to a thin upright line; the limit of 960 pixels is
        // what two full columns would hold.
        EXPECT_LT(countColour(drawn, white), 2 * height) << "more than a line";
        return;
    }
    // The 20 x 20 square at z = 0 of the paper frame, x and y in [-10, 10].
    const WindowPoint low = projectScene(-10, -10);
    // The corners land at about (204, 66) and (436, 298).
    const WindowPoint high = projectScene(10, 10);
    int misplaced = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A pixel is judged by its centre, half a unit in from its corner.
            const double cx = x + 0.5, cy = y + 0.5;
            // Pixels within 1 of an edge count as neither inside nor outside, so rounding along
            // the border cannot fail the test.
            const bool inside = cx > low.x + 1 && cx < high.x - 1 && cy > low.y + 1 && cy < high.y - 1;
            const bool outside = cx < low.x - 1 || cx > high.x + 1 || cy < low.y - 1 || cy > high.y + 1;
            // From here to the end of the loop body this hides the colour of the same name.
            const bool white = sheet[static_cast<size_t>(y * width + x)];
            misplaced += (inside && !white) || (outside && white);
        }
    }
    EXPECT_EQ(misplaced, 0);
}

INSTANTIATE_TEST_SUITE_P(Views, SheetTest, testing::ValuesIn(sheetCases),
                         [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The line that says the lesson is paused or slowed: below the help lines,
// in their colour and font, and nothing at all at 1x.
struct PaceLineCase {
    const char* name;
    bool paused;
    // Each step halves the speed: 1 is 1/2, 2 is 1/4, 3 is 1/8, and 0 is full speed.
    int32_t slowdown;
    const char* line; // null: no line
};

// Pausing and slowing are independent, so the last row has both and expects one line that names
// both.
const PaceLineCase paceLineCases[] = {
    {"Running", false, 0, nullptr},    {"Paused", true, 0, "Paused: Space goes on"},
    {"Half", false, 1, "1/2 speed"},   {"Quarter", false, 2, "1/4 speed"},
    {"Eighth", false, 3, "1/8 speed"}, {"PausedAtAQuarter", true, 2, "Paused at 1/4 speed: Space goes on"},
};

class PaceLineTest : public SceneTest, public testing::WithParamInterface<PaceLineCase> {};

TEST_P(PaceLineTest, BelowTheHelpLines)
{
    const PaceLineCase& c = GetParam();
    // Any step with a prompt would do; it shows that the pace line leaves the prompt as it was.
    stepIndex = 3;
    lessonPaused = c.paused;
    lessonSlowdown = c.slowdown;
    const HeadlessImage drawn = scene();

    std::vector<Line> expected(std::begin(helpLines), std::end(helpLines));
    expected.push_back({red, -12.5f, -14.0f, prompts[3]});
    // The line at 14 continues the 2-unit spacing below the last help line at 16.
    if (c.line != nullptr)
        expected.push_back({blue, -25.0f, 14.0f, c.line});
    const HeadlessImage reference = text(expected);

    EXPECT_TRUE(colourMask(drawn, blue) == colourMask(reference, blue)) << "the help lines or the pace line differ";
    EXPECT_TRUE(colourMask(drawn, red) == colourMask(reference, red)) << "the prompt differs";
    // The right edge belongs to the longer of the help lines and the pace line: 31 characters for
    // "Paused: Space goes on" with its 21, but 34 for the paused quarter-speed line.
    if (c.line != nullptr)
        expectTextNear(boundingBox(drawn, blue), projectScene(-25, 22), projectScene(-25, 14),
                       std::max<int>(31, static_cast<int>(std::strlen(c.line))));
}

INSTANTIATE_TEST_SUITE_P(Paces, PaceLineTest, testing::ValuesIn(paceLineCases),
                         [](const testing::TestParamInfo<PaceLineCase>& info) { return std::string(info.param.name); });

} // namespace

// resizeScene's viewport and projection, and printText, in a real render
// window's context with its real glyph lists.
#define GL_GLEXT_PROTOTYPES 1
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "platform/gl.h"
#include "render/gl_state.h"
#include "render/text.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

class ContextTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, false));
    }
};

// --- Fixed state ---------------------------------------------------------------------------

struct StateCase {
    const char* name;
    GLenum query;
    std::vector<GLfloat> value;
};

// The state initRendering sets, each case with a value of its own that it
// must replace.
const StateCase stateCases[] = {
    {"ClearColour", GL_COLOR_CLEAR_VALUE, {0, 0, 0, 0}},
    {"ShadeModel", GL_SHADE_MODEL, {GL_SMOOTH}},
    {"ClearDepth", GL_DEPTH_CLEAR_VALUE, {1}},
    {"DepthTest", GL_DEPTH_TEST, {GL_TRUE}},
    {"DepthFunc", GL_DEPTH_FUNC, {GL_LEQUAL}},
    {"PerspectiveHint", GL_PERSPECTIVE_CORRECTION_HINT, {GL_NICEST}},
};

class StateTest : public ContextTest, public testing::WithParamInterface<StateCase> {};

TEST_P(StateTest, IsSetByInitRendering)
{
    // Several of these are also GL's defaults: other values first, so that
    // only initRendering's own calls can bring them back. It builds the
    // glyph lists again, so the window's are freed first.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glShadeModel(GL_FLAT);
    glClearDepth(0.5);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    freeFont();
    ASSERT_TRUE(initRendering());

    GLfloat value[4] = {-1, -1, -1, -1};
    glGetFloatv(GetParam().query, value);
    EXPECT_EQ(std::vector<GLfloat>(value, value + GetParam().value.size()), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Fixed, StateTest, testing::ValuesIn(stateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// --- Projection ------------------------------------------------------------------------

struct ProjectionCase {
    const char* name;
    int width, height;
    std::vector<GLint> viewport;
    double aspect;
};

const ProjectionCase projectionCases[] = {
    {"Program", 640, 480, {0, 0, 640, 480}, 640.0 / 480.0},
    {"HeightZero", 640, 0, {0, 0, 640, 1}, 640.0},
    // An integer quotient would give 1 and 0.
    {"FiveByThree", 5, 3, {0, 0, 5, 3}, 5.0 / 3.0},
    {"Tall", 300, 600, {0, 0, 300, 600}, 0.5},
};

class ProjectionTest : public ContextTest, public testing::WithParamInterface<ProjectionCase> {};

TEST_P(ProjectionTest, ViewportAndPerspective)
{
    const ProjectionCase& c = GetParam();
    glMatrixMode(GL_PROJECTION); // resizeScene must set the mode itself
    resizeScene(c.width, c.height);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), c.viewport);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // gluPerspective's matrix: p[5] = cot(fovy / 2), p[0] = p[5] / aspect,
    // p[10] = (far + near) / (near - far), p[14] = 2 far near / (near - far).
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[5], 1.0 / std::tan(22.5 * M_PI / 180.0), 1e-6) << "vertical field of view is not 45 degrees";
    EXPECT_NEAR(p[5] / p[0], c.aspect, c.aspect * 1e-6);
    const double nearPlane = p[14] / (p[10] - 1.0);
    const double farPlane = p[14] / (p[10] + 1.0);
    // GL keeps the matrix in single precision, which holds the near plane to
    // about 1e-8: the float 0.1 the program passes, not 0.01 or 1.
    EXPECT_NEAR(nearPlane, 0.10000000149011612, 3e-8);
    EXPECT_NEAR(farPlane, 100.0, 1e-3);

    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << "model-view element " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProjectionTest, testing::ValuesIn(projectionCases),
                         [](const testing::TestParamInfo<ProjectionCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Text ------------------------------------------------------------------------------------

// What one printText call did: glyph bitmaps drawn (feedback tokens) and how
// far the raster position moved.
struct Printed {
    int glyphs = 0;
    float advance = 0.0f;
    bool rasterValid = false;
    GLint listBase = 0;
    GLint attribDepth = -1;
    GLenum error = GL_NO_ERROR;
};

const GLint foreignListBase = 7; // a list base someone else set

Printed measure(const std::function<void()>& print)
{
    glListBase(foreignListBase);
    glWindowPos2f(10.0f, 100.0f);
    GLfloat before[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);

    std::vector<GLfloat> feedback(4096);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    print();
    const GLint values = glRenderMode(GL_RENDER);

    Printed printed;
    for (GLint i = 0; i < values;) {
        // Only glyph bitmaps are expected: a token and an x, y, z vertex.
        EXPECT_EQ(feedback[static_cast<size_t>(i)], static_cast<GLfloat>(GL_BITMAP_TOKEN));
        ++printed.glyphs;
        i += 4;
    }
    GLfloat after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    printed.advance = after[0] - before[0];
    printed.rasterValid = valid == GL_TRUE;
    glGetIntegerv(GL_LIST_BASE, &printed.listBase);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &printed.attribDepth);
    printed.error = glGetError();
    return printed;
}

struct TextCase {
    const char* name;
    void (*print)();
    int glyphs;
    int advances; // glyph advances the raster position moves by
};

// Held in variables, so the compiler's format check lets them through.
const char* nullFormat = nullptr;
const char* emptyFormat = "";

const TextCase textCases[] = {
    {"NullFormat", [] { printText(nullFormat); }, 0, 0},
    {"EmptyFormat", [] { printText(emptyFormat); }, 0, 0},
    {"FormatsToNothing", [] { printText("%s", ""); }, 0, 0},
    {"Letter", [] { printText("A"); }, 1, 1},
    {"Space", [] { printText(" "); }, 1, 1},
    {"WordsAndSpaces", [] { printText("' R '--- Reset"); }, 14, 14},
    {"Delete", [] { printText("\x7f"); }, 1, 1},
    {"OutsideTheLists", [] { printText("\x01\x1f\x80\xff"); }, 0, 0},
    {"OutsideBetweenLetters",
     [] {
         printText(
             "A\x01"
             "B\x80"
             "C");
     },
     3, 3},
    {"Formatted", [] { printText("%d%%", 42); }, 3, 3},
    {"OverLongText", [] { printText("%s", std::string(300, 'W').c_str()); }, 255, 255},
    {"OverLongWidth", [] { printText("%400d", 7); }, 255, 255},
};

class TextTest : public ContextTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, DrawsTheCharactersOfItsText)
{
    const Printed letter = measure([] { printText("M"); });
    ASSERT_EQ(letter.glyphs, 1);
    ASSERT_GT(letter.advance, 0.0f);

    const TextCase& c = GetParam();
    const Printed printed = measure(c.print);
    EXPECT_EQ(printed.glyphs, c.glyphs);
    EXPECT_FLOAT_EQ(printed.advance, static_cast<float>(c.advances) * letter.advance);
    EXPECT_TRUE(printed.rasterValid);
    EXPECT_EQ(printed.listBase, foreignListBase) << "list base not restored";
    EXPECT_EQ(printed.attribDepth, 0) << "attribute stack left pushed";
    EXPECT_EQ(printed.error, static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Texts, TextTest, testing::ValuesIn(textCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(ContextTest, SpacesMoveTheNextGlyphOn)
{
    // Pixels, not just the raster position: "A A" is "A" twice, one space
    // apart.
    const Printed letter = measure([] { printText("A"); });
    const int step = static_cast<int>(letter.advance);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    glWindowPos2i(10, 100);
    printText("A A");
    SwapBuffers(deviceContext);
    const HeadlessImage& image = headlessPresentedImage();
    auto column = [&](int x) {
        std::string pixels;
        for (int y = 90; y < 130; ++y)
            pixels += image.pixel(x, y)[0] == 255 ? '#' : '.';
        return pixels;
    };
    int inked = 0;
    for (int x = 10; x < 10 + step; ++x) {
        EXPECT_EQ(column(x), column(x + 2 * step)) << "column " << x;
        EXPECT_EQ(column(x + step), std::string(40, '.')) << "the space drew at column " << x + step;
        inked += column(x) != std::string(40, '.');
    }
    EXPECT_GT(inked, 5) << "no A drawn";
}

} // namespace

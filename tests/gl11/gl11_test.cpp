// What the OpenGL 1.1 subset promises beyond the program's poses: the
// stacks' limits and errors, lists that record and replay, glCallLists
// through the list base, glBitmap's pixels and move, depth order, the
// two shade models and two-sided lighting. Drawn on Mesa's OpenGL ES 3
// into a 32 x 32 framebuffer with identity matrices, so object coordinates
// are normalised device coordinates.
#include <GLES3/gl3.h>

#define AMBREL_GL11_IMPLEMENTATION
#include "platform/gl11/gl11.h"
#include "platform/headless/offscreen_gl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int size = 32;

class Gl11Test : public testing::Test {
protected:
    void SetUp() override
    {
        es = createOffscreenContext();
        ASSERT_NE(es, nullptr);
        ASSERT_TRUE(makeOffscreenContextCurrent(es));
        ASSERT_TRUE(sizeOffscreenFramebuffer(*es, size, size));
        context = gl11CreateContext();
        ASSERT_TRUE(gl11MakeCurrent(context, size, size)) << gl11Failure();
        gl11ClearColor(0, 0, 0, 0);
        gl11Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void TearDown() override
    {
        gl11DeleteContext(context, true);
        destroyOffscreenContext(es);
    }

    // The pixel at (x, y), bottom row 0, as 0xRRGGBB.
    unsigned pixel(int x, int y)
    {
        std::vector<uint8_t> rgba;
        gl11Flush();
        readOffscreenPixels(*es, rgba);
        const uint8_t* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
        return static_cast<unsigned>(p[0] << 16 | p[1] << 8 | p[2]);
    }

    static void square(GLfloat z, GLfloat r, GLfloat g, GLfloat b)
    {
        gl11Color3f(r, g, b);
        gl11Begin(GL_QUADS);
        gl11Vertex3f(-1, -1, z);
        gl11Vertex3f(1, -1, z);
        gl11Vertex3f(1, 1, z);
        gl11Vertex3f(-1, 1, z);
        gl11End();
    }

    OffscreenContext* es = nullptr;
    Gl11Context* context = nullptr;
};

struct StackCase {
    GLenum mode;
    GLenum depthName;
    GLenum maxName;
};

TEST_F(Gl11Test, MatrixStacksStopAtTheirLimitsWithTheErrorsOfOpenGL)
{
    const StackCase cases[] = {{GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH},
                               {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH}};
    for (const StackCase& c : cases) {
        gl11MatrixMode(c.mode);
        GLint max = 0, depth = 0;
        gl11GetIntegerv(c.maxName, &max);
        EXPECT_GE(max, 2);
        for (int i = 1; i < max; ++i)
            gl11PushMatrix();
        EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl11Translatef(1, 2, 3);
        gl11PushMatrix();
        EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
        gl11GetIntegerv(c.depthName, &depth);
        EXPECT_EQ(depth, max);
        for (int i = 1; i < max; ++i)
            gl11PopMatrix();
        gl11PopMatrix();
        EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
        GLfloat m[16];
        gl11GetFloatv(c.mode == GL_MODELVIEW ? GL_MODELVIEW_MATRIX : GL_PROJECTION_MATRIX, m);
        EXPECT_EQ(m[12], 0.0f) << "the translation was made above the bottom of the stack";
    }
}

TEST_F(Gl11Test, CallsBetweenBeginAndEndThatOpenGLRefusesAreRefused)
{
    gl11Begin(GL_TRIANGLES);
    gl11PushMatrix();
    gl11End();
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    GLint depth = 0;
    gl11GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    gl11End();
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(Gl11Test, AListCompiledIsDrawnOnlyWhenCalledAndCompileAndExecuteDrawsAtOnce)
{
    const GLuint lists = gl11GenLists(2);
    ASSERT_NE(lists, 0u);
    gl11NewList(lists, GL_COMPILE);
    square(0, 1, 0, 0);
    gl11EndList();
    EXPECT_EQ(pixel(16, 16), 0x000000u);
    gl11CallList(lists);
    EXPECT_EQ(pixel(16, 16), 0xFF0000u);

    gl11NewList(lists + 1, GL_COMPILE_AND_EXECUTE);
    square(0, 0, 0, 1);
    gl11EndList();
    EXPECT_EQ(pixel(16, 16), 0x0000FFu);
    gl11CallList(lists);
    gl11CallList(lists + 1);
    EXPECT_EQ(pixel(16, 16), 0x0000FFu);
    EXPECT_EQ(gl11IsList(lists + 1), GL_TRUE);
    gl11DeleteLists(lists, 2);
    EXPECT_EQ(gl11IsList(lists), GL_FALSE);
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Three one-pixel-wide lists that draw a 1 x 2 bitmap and move 3 pixels on.
TEST_F(Gl11Test, CallListsAddsTheListBaseAndBitmapsDrawAtTheRasterPositionThenMove)
{
    const GLuint first = gl11GenLists(3);
    const GLubyte column[2] = {0x80, 0x80};
    gl11PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLuint i = 0; i < 3; ++i) {
        gl11NewList(first + i, GL_COMPILE);
        // The origin one pixel down: the column starts a row below the
        // raster position.
        gl11Bitmap(1, 2, 0, 1, 3.0f + static_cast<GLfloat>(i), 0, column);
        gl11EndList();
    }
    gl11Color3f(0, 1, 0);
    // Window (8.5, 10.5): the raster position is taken in the colour of now.
    gl11RasterPos2f(8.5f / 16 - 1, 10.5f / 16 - 1);
    gl11Color3f(1, 0, 0);
    gl11PushAttrib(GL_LIST_BIT);
    gl11ListBase(first - 'a');
    gl11CallLists(3, GL_UNSIGNED_BYTE, "abc");
    gl11PopAttrib();

    GLint base = -1;
    gl11GetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 0);
    GLfloat raster[4];
    gl11GetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], 8.5f + 3 + 4 + 5);
    EXPECT_FLOAT_EQ(raster[1], 10.5f);
    for (int x : {8, 11, 15}) {
        EXPECT_EQ(pixel(x, 9), 0x00FF00u) << x;
        EXPECT_EQ(pixel(x, 10), 0x00FF00u) << x;
        EXPECT_EQ(pixel(x, 11), 0x000000u) << x;
        EXPECT_EQ(pixel(x + 1, 10), 0x000000u) << x;
    }
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Gl11Test, ABitmapAtARasterPositionOutsideTheViewDrawsNothingAndDoesNotMove)
{
    const GLubyte full[4] = {0xFF, 0, 0, 0};
    gl11RasterPos2f(-1.5f, 0);
    GLint valid = 1;
    gl11GetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid, 0);
    gl11Bitmap(8, 1, -20, 0, 10, 0, full);
    for (int x = 0; x < size; ++x)
        EXPECT_EQ(pixel(x, 16), 0x000000u) << x;
}

struct DepthCase {
    GLenum func;
    unsigned seen; // of a red square then a blue one at the same depth
};

TEST_F(Gl11Test, OfTwoSquaresAtOneDepthTheDepthFunctionChooses)
{
    const DepthCase cases[] = {{GL_LEQUAL, 0x0000FF}, {GL_LESS, 0xFF0000}};
    gl11Enable(GL_DEPTH_TEST);
    for (const DepthCase& c : cases) {
        gl11Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl11DepthFunc(c.func);
        square(0.25f, 1, 0, 0);
        square(0.25f, 0, 0, 1);
        EXPECT_EQ(pixel(16, 16), c.seen) << std::hex << c.func;
    }
}

// Primitives are queued and drawn together: each must still be drawn with
// the state of its own time, in the order of the calls. A red square drawn
// under `before`, then `between`, then a blue square over the left half.
struct QueuedCase {
    const char* name;
    void (*before)();
    void (*between)();
    unsigned left, right; // the pixels at (8, 16) and (24, 16)
};

void leftHalf(GLfloat z, GLfloat r, GLfloat g, GLfloat b)
{
    gl11Color3f(r, g, b);
    gl11Begin(GL_QUADS);
    gl11Vertex3f(-1, -1, z);
    gl11Vertex3f(0, -1, z);
    gl11Vertex3f(0, 1, z);
    gl11Vertex3f(-1, 1, z);
    gl11End();
}

TEST_F(Gl11Test, APrimitiveIsDrawnWithTheStateOfItsTimeInTheOrderOfTheCalls)
{
    const QueuedCase cases[] = {
        {"depth function",
         [] {
             gl11Enable(GL_DEPTH_TEST);
             gl11DepthFunc(GL_NEVER);
         },
         [] { gl11DepthFunc(GL_ALWAYS); }, 0x0000FF, 0x000000},
        {"depth test",
         [] {
             gl11Enable(GL_DEPTH_TEST);
             gl11DepthFunc(GL_NEVER);
         },
         [] { gl11Disable(GL_DEPTH_TEST); }, 0x0000FF, 0x000000},
        {"viewport", [] { gl11Viewport(16, 0, 16, 32); }, [] { gl11Viewport(0, 0, 32, 32); }, 0x0000FF, 0xFF0000},
        {"clear", [] {}, [] { gl11Clear(GL_COLOR_BUFFER_BIT); }, 0x0000FF, 0x000000},
        // Of a line and a triangle at one depth under GL_LEQUAL the later
        // shows, whichever is drawn first.
        {"line over the square",
         [] {
             gl11Enable(GL_DEPTH_TEST);
             gl11DepthFunc(GL_LEQUAL);
         },
         [] {
             gl11Color3f(0, 1, 0);
             gl11Begin(GL_LINES);
             gl11Vertex3f(0.53125f, -1, 0.25f); // window x 24.5
             gl11Vertex3f(0.53125f, 1, 0.25f);
             gl11End();
         },
         0x0000FF, 0x00FF00},
    };
    for (const QueuedCase& c : cases) {
        gl11Viewport(0, 0, size, size);
        gl11Disable(GL_DEPTH_TEST);
        gl11DepthFunc(GL_LESS);
        gl11Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        c.before();
        square(0.25f, 1, 0, 0);
        c.between();
        leftHalf(0.25f, 0, 0, 1);
        EXPECT_EQ(pixel(8, 16), c.left) << c.name;
        EXPECT_EQ(pixel(24, 16), c.right) << c.name; // where the line is
    }
    // A square drawn over the line at its depth hides it again.
    gl11Begin(GL_QUADS);
    gl11Color3f(1, 1, 0);
    gl11Vertex3f(0, -1, 0.25f);
    gl11Vertex3f(1, -1, 0.25f);
    gl11Vertex3f(1, 1, 0.25f);
    gl11Vertex3f(0, 1, 0.25f);
    gl11End();
    EXPECT_EQ(pixel(24, 16), 0xFFFF00u);
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Of two squares nearer one another than half a step of 16-bit depth, the
// later one under GL_LESS: a 16-bit buffer stores them at one depth and
// keeps the first; so does a 24-bit one with depth rounded to 16 bits,
// where plain 24 bits show the later.
struct DepthBitsCase {
    GLenum format;
    int rounded; // bits, 0 for none
    unsigned seen;
};

TEST_F(Gl11Test, DepthRoundedTo16BitsInADeeperBufferIsTestedAsIn16Bits)
{
    const DepthBitsCase cases[] = {
        {GL_DEPTH_COMPONENT16, 0, 0xFF0000}, {GL_DEPTH_COMPONENT24, 16, 0xFF0000}, {GL_DEPTH_COMPONENT24, 0, 0x0000FF}};
    // Window depths 32768 / 65535 and 0.3 of a 16-bit step nearer.
    const GLfloat far = 2.0f * 32768.0f / 65535.0f - 1.0f;
    const GLfloat near = far - 2.0f * 0.3f / 65535.0f;
    for (const DepthBitsCase& c : cases) {
        GLuint framebuffer = 0, buffers[2] = {0, 0};
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, c.format, size, size);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

        Gl11Context* own = gl11CreateContext();
        if (c.rounded > 0)
            gl11RoundDepth(own, c.rounded);
        gl11MakeCurrent(own, size, size);
        gl11Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl11Enable(GL_DEPTH_TEST);
        gl11DepthFunc(GL_LESS);
        square(far, 1, 0, 0);
        square(near, 0, 0, 1);
        gl11Flush();
        GLubyte rgba[4] = {0, 0, 0, 0};
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(static_cast<unsigned>(rgba[0] << 16 | rgba[1] << 8 | rgba[2]), c.seen)
            << std::hex << c.format << " rounded to " << std::dec << c.rounded;

        gl11DeleteContext(own, true);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, buffers);
    }
    gl11MakeCurrent(context, size, size);
}

// A line from (x0, y0) to (x1, y1) in window coordinates of the fixture.
struct LineCase {
    const char* name;
    GLfloat x0, y0, x1, y1;
};

TEST_F(Gl11Test, LinesDrawnAsTrianglesTakeThePixelsOfTheRasterizersLines)
{
    const LineCase cases[] = {
        {"shallow, rightwards", 2.3f, 5.7f, 29.6f, 11.2f},
        {"shallow, leftwards", 29.6f, 11.2f, 2.3f, 5.7f},
        {"steep, upwards", 10.2f, 1.4f, 14.9f, 30.3f},
        {"steep, downwards", 14.9f, 30.3f, 10.2f, 1.4f},
        {"starting inside a pixel's diamond past its centre", 4.7f, 8.5f, 20.3f, 12.1f},
        {"ending inside a pixel's diamond past its centre", 3.3f, 20.2f, 25.6f, 24.5f},
        {"ending inside a pixel's diamond, leftwards", 25.6f, 24.5f, 3.3f, 20.2f},
        {"nearly diagonal", 3.1f, 3.4f, 27.2f, 26.9f},
        {"within one pixel", 10.6f, 10.5f, 10.9f, 10.6f},
        {"leaving the view", -6.3f, 12.2f, 40.7f, 19.9f},
    };
    Gl11Context* asTriangles = gl11CreateContext();
    gl11DrawLinesAsTriangles(asTriangles);
    for (const LineCase& c : cases) {
        std::vector<uint8_t> drawn[2];
        Gl11Context* contexts[2] = {context, asTriangles};
        for (int i = 0; i < 2; ++i) {
            gl11MakeCurrent(contexts[i], size, size);
            gl11Clear(GL_COLOR_BUFFER_BIT);
            gl11Color3f(1, 1, 1);
            gl11Begin(GL_LINES);
            gl11Vertex3f(c.x0 / 16 - 1, c.y0 / 16 - 1, 0);
            gl11Vertex3f(c.x1 / 16 - 1, c.y1 / 16 - 1, 0);
            gl11End();
            gl11Flush();
            readOffscreenPixels(*es, drawn[i]);
        }
        EXPECT_EQ(drawn[0], drawn[1]) << c.name;
        int lit = 0;
        for (size_t p = 0; p < drawn[0].size(); p += 4)
            lit += drawn[0][p] != 0 ? 1 : 0;
        EXPECT_GT(lit, 0) << c.name;
    }
    gl11DeleteContext(asTriangles, true);
    gl11MakeCurrent(context, size, size);
}

TEST_F(Gl11Test, FlatShadingTakesTheLastVertexColourAndSmoothShadingBlends)
{
    const GLenum models[] = {GL_FLAT, GL_SMOOTH};
    for (GLenum model : models) {
        gl11Clear(GL_COLOR_BUFFER_BIT);
        gl11ShadeModel(model);
        gl11Begin(GL_TRIANGLES);
        gl11Color3f(1, 0, 0);
        gl11Vertex3f(-1, -1, 0);
        gl11Color3f(1, 0, 0);
        gl11Vertex3f(1, -1, 0);
        gl11Color3f(0, 0, 1);
        gl11Vertex3f(-1, 1, 0);
        gl11End();
        const unsigned middle = pixel(8, 8);
        if (model == GL_FLAT) {
            EXPECT_EQ(middle, 0x0000FFu);
        } else {
            EXPECT_GT(middle >> 16, 0x80u);
            EXPECT_GT(middle & 0xFF, 0x30u);
        }
    }
}

// A vertex shader that compiles, for a link that fails.
const char passVertex[] = "#version 300 es\nin vec4 position;\nvoid main() { gl_Position = position; }\n";

struct ShaderFailureCase {
    const char* name;
    const char* vertex;   // null: the subset's own
    const char* fragment; // null: the subset's own
    const char* reason;   // what the line says, before the driver's log
};

// A context whose shaders cannot be built is not made current, and says
// why once, in one line with the driver's log; its later frames draw
// nothing and say nothing more. The next context with good shaders draws.
TEST_F(Gl11Test, ShadersThatDoNotBuildAreSaidOnceWithTheDriversLog)
{
    const ShaderFailureCase cases[] = {
        {"vertex shader", "#version 300 es\nvoid main() { gl_Position = undeclared; }\n", nullptr,
         "the vertex shader does not compile"},
        {"fragment shader", nullptr, "#version 300 es\nvoid main() { pixel = 1; }\n",
         "the fragment shader does not compile"},
        // Each compiles; the fragment shader reads what no vertex shader writes.
        {"link", passVertex,
         "#version 300 es\nprecision highp float;\nin vec4 unwritten;\nout vec4 pixel;\n"
         "void main() { pixel = unwritten; }\n",
         "the shaders do not link"},
    };
    for (const ShaderFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        gl11UseShaderSources(c.vertex, c.fragment);
        Gl11Context* broken = gl11CreateContext();
        testing::internal::CaptureStderr();
        const bool current = gl11MakeCurrent(broken, size, size);
        for (int frame = 0; frame < 3; ++frame) {
            gl11Clear(GL_COLOR_BUFFER_BIT);
            square(0, 1, 1, 1);
            gl11Flush();
            gl11MakeCurrent(broken, size, size);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        gl11UseShaderSources(nullptr, nullptr);
        EXPECT_FALSE(current);
        ASSERT_NE(gl11Failure(), nullptr);
        EXPECT_EQ(said, std::string("ambrel: ") + gl11Failure() + "\n");
        const std::string reason = std::string("the OpenGL ES shaders of the GL 1.1 subset: ") + c.reason + ": ";
        EXPECT_EQ(said.rfind(reason, 8), 8u) << said;
        // The driver's log follows, in the same line.
        EXPECT_GT(said.size(), 8 + reason.size() + 2) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        gl11DeleteContext(broken, true);
    }
    Gl11Context* good = gl11CreateContext();
    EXPECT_TRUE(gl11MakeCurrent(good, size, size));
    EXPECT_EQ(gl11Failure(), nullptr);
    gl11Clear(GL_COLOR_BUFFER_BIT);
    square(0, 1, 1, 1);
    EXPECT_EQ(pixel(16, 16), 0xFFFFFFu);
    gl11DeleteContext(good, true);
    gl11MakeCurrent(context, size, size);
}

// Lighting with every light off: a polygon's lit colour is its material's
// ambient times the scene's ambient (plus emission), the front material
// from the front and, with two-sided lighting, the back one from the back.
struct LightingCase {
    const char* what;
    bool lighting;
    bool twoSide;
    bool clockwise; // the square as the viewer sees it: its back
    bool setMaterials;
    unsigned expected;
};

TEST_F(Gl11Test, LightingGivesEachSideOfAPolygonItsMaterialsColour)
{
    const LightingCase cases[] = {
        {"front, two-sided", true, true, false, true, 0xE65A50u},
        {"back, two-sided", true, true, true, true, 0x0080FFu},
        {"back, one-sided: the front material", true, false, true, true, 0xE65A50u},
        {"lighting off: the current colour", false, true, true, true, 0x102030u},
        {"the default materials and light: 0.2 of 0.2", true, true, false, false, 0x0A0A0Au},
    };
    const GLfloat front[4] = {230 / 255.0f, 90 / 255.0f, 80 / 255.0f, 1.0f};
    const GLfloat back[4] = {0.0f, 128 / 255.0f, 1.0f, 1.0f};
    const GLfloat full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const LightingCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.setMaterials) {
            gl11LightModelfv(GL_LIGHT_MODEL_AMBIENT, full);
            gl11Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
            gl11Materialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
        }
        gl11LightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSide ? GL_TRUE : GL_FALSE);
        if (c.lighting)
            gl11Enable(GL_LIGHTING);
        gl11Color3f(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f);
        const GLfloat x[4] = {-1, 1, 1, -1};
        gl11Begin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            const int k = c.clockwise ? 3 - i : i;
            gl11Vertex3f(x[k], k < 2 ? -1.0f : 1.0f, 0);
        }
        gl11End();
        EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(pixel(16, 16), c.expected);
    }
}

TEST_F(Gl11Test, MaterialsReplayFromAListAndPopAttribRestoresLighting)
{
    const GLfloat full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    gl11LightModelfv(GL_LIGHT_MODEL_AMBIENT, full);
    const GLuint list = gl11GenLists(1);
    gl11NewList(list, GL_COMPILE);
    gl11Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, green);
    gl11Enable(GL_LIGHTING);
    gl11EndList();
    GLint lighting = 1;
    gl11GetIntegerv(GL_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 0) << "a compiled list ran";
    gl11PushAttrib(GL_LIGHTING_BIT);
    gl11CallList(list);
    square(0, 1, 0, 0);
    EXPECT_EQ(pixel(16, 16), 0x00FF00u);
    gl11PopAttrib();
    gl11GetIntegerv(GL_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 0);
    square(0, 1, 0, 0);
    EXPECT_EQ(pixel(16, 16), 0xFF0000u);
    gl11Materialfv(GL_FRONT, 0x1601, green); // GL_SHININESS: no lights, none offered
    EXPECT_EQ(gl11GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

} // namespace

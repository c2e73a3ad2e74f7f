// The OpenGL 1.1 subset of gl11.h over OpenGL ES 3.
//
// Vertices are transformed here, on the CPU, by the projection times the
// modelview matrix (as fixed-function GL combines them) and drawn in clip
// coordinates by one pass-through shader, lines as lines and everything
// else as triangles. Each glEnd queues its primitive's vertices on the
// context's batch; the batch is drawn, uploaded in one buffer and one draw
// per run of lines or of triangles, in the order queued, when the ES state
// it is drawn with would change (viewport, depth test or function, a
// clear, the glyph texture) and when the platform flushes (gl11Flush:
// before a swap, a read of the pixels, another context), so the order of
// primitives, and with it GL_LEQUAL's "the later one wins", stays the
// order of the calls. Display lists are recorded commands, replayed by
// glCallList(s). A glBitmap compiled into a list keeps its pixels in one
// glyph texture for the whole context; a bitmap is queued as a textured
// quad at the raster position's window coordinates and depth, in the
// raster colour (an untextured vertex has glyph coordinates below 0).
// With lighting on, each vertex carries its lit front and back colours and
// the fragment shader takes the one of the side the viewer sees.
#include <GLES3/gl3.h>

#define AMBREL_GL11_IMPLEMENTATION
#include "platform/gl11/gl11.h"
#include "platform/internal.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The stack depths and list nesting that Mesa gives, above the least that
// OpenGL 1.1 asks for.
const int maxModelviewDepth = 32;
const int maxProjectionDepth = 32;
const int maxAttribDepth = 16;
const int maxListNesting = 64;

struct Matrix {
    GLfloat m[16]; // column-major, as GL keeps it
};

const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    }
    return r;
}

void transform(const Matrix& a, const GLfloat in[4], GLfloat out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

// What a drawn vertex carries: clip coordinates, colour (seen from the
// front), the colour seen from the back (the same but for a lit polygon
// with two-sided lighting), and the glyph texture's coordinates for a
// bitmap (-1 for everything else).
struct DrawVertex {
    GLfloat position[4];
    GLfloat colour[4];
    GLfloat texture[2];
    GLfloat back[4];
};

// One command of a display list.
enum class Op {
    begin,
    end,
    vertex,
    colour,
    matrixMode,
    loadIdentity,
    pushMatrix,
    popMatrix,
    translate,
    rotate,
    multMatrix,
    viewport,
    clear,
    clearColour,
    clearDepth,
    enable,
    disable,
    depthFunc,
    shadeModel,
    hint,
    rasterPos,
    bitmap,
    callList,
    listBase,
    pushAttrib,
    popAttrib,
    material,
    lightModel,
};

// A material's colours, in the order kept.
enum MaterialColour { ambient, diffuse, specular, emission, materialColours };

struct Command {
    Op op;
    GLfloat f[4];
    GLint i[4];
    std::vector<GLdouble> matrix; // multMatrix only
};

// A bitmap's place in the glyph texture, with its offsets and move.
struct BitmapCommandData {
    GLint x, y, width, height;
};

struct DisplayList {
    std::vector<Command> commands;
};

// The state that glPushAttrib saves, whichever groups its mask names.
struct Attributes {
    GLbitfield mask;
    GLfloat colour[4];
    GLfloat rasterPosition[4];
    GLfloat rasterColour[4];
    bool rasterValid;
    GLenum shadeModel;
    GLint viewport[4];
    GLfloat clearColour[4];
    GLfloat clearDepth;
    bool depthTest;
    GLenum depthFunc;
    GLenum perspectiveHint;
    GLuint listBase;
    GLenum matrixMode;
    bool lighting;
    bool twoSide;
    GLfloat lightModelAmbient[4];
    GLfloat material[2][materialColours][4]; // front, back
};

const int atlasWidth = 512;
const int maxAtlasHeight = 4096;

} // namespace

struct Gl11Context {
    // Transform.
    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Matrix> modelview{identity};
    std::vector<Matrix> projection{identity};

    // Current values and the raster position.
    Attributes state = {};

    // Between glBegin and glEnd.
    bool inBeginEnd = false;
    GLenum primitive = 0;
    std::vector<DrawVertex> vertices;
    std::vector<DrawVertex> drawn;

    // Display lists.
    std::vector<DisplayList*> lists; // by name; index 0 unused
    GLuint compilingList = 0;
    GLenum compileMode = 0;
    DisplayList compiling;
    int nesting = 0;
    std::vector<Attributes> attribStack;
    GLint unpackAlignment = 4;
    GLenum error = GL_NO_ERROR;

    // The glyph texture: every listed bitmap's pixels, 0 or 255 a pixel,
    // packed in shelves.
    std::vector<GLubyte> atlas;
    int atlasHeight = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    int liveBitmaps = 0;
    bool atlasDirty = false;

    // Queued for drawing: the vertices, and their runs of one ES mode.
    struct Run {
        GLenum mode;
        GLsizei first, count;
    };
    std::vector<DrawVertex> batch;
    std::vector<Run> runs;

    bool drawableKnown = false;
    int depthBits = 0; // > 0: depth rounded to this many bits
    bool linesAsTriangles = false;

    // The ES objects, made on first draw.
    bool objectsMade = false;
    GLuint program = 0, vertexArray = 0, buffer = 0, texture = 0;
    int textureHeight = 0;
};

namespace {

Gl11Context* gl = nullptr;
// Why the last context's shaders could not be built; empty when they were.
std::string failure;
// The shaders' sources when the tests replace them.
const char* vertexSourceOverride = nullptr;
const char* fragmentSourceOverride = nullptr;

void setError(GLenum error)
{
    if (gl != nullptr && gl->error == GL_NO_ERROR)
        gl->error = error;
}

// Most calls are not allowed between glBegin and glEnd.
bool refusedInBeginEnd()
{
    if (gl == nullptr)
        return true;
    if (gl->inBeginEnd) {
        setError(GL_INVALID_OPERATION);
        return true;
    }
    return false;
}

std::vector<Matrix>& currentStack()
{
    return gl->matrixMode == GL_PROJECTION ? gl->projection : gl->modelview;
}

Matrix& currentMatrix()
{
    return currentStack().back();
}

// --- ES objects ----------------------------------------------------------------

const char vertexShaderSource[] = R"(#version 300 es
in vec4 position;
in vec4 colour;
in vec2 texture;
in vec4 backColour;
out vec4 fragmentColour;
out vec4 fragmentBack;
out vec2 glyphPlace;
void main()
{
    gl_Position = position;
    fragmentColour = colour;
    fragmentBack = backColour;
    glyphPlace = texture;
}
)";

const char fragmentShaderSource[] = R"(#version 300 es
precision highp float;
uniform sampler2D glyphs;
uniform float depthSteps;
in vec4 fragmentColour;
in vec4 fragmentBack;
in vec2 glyphPlace;
out vec4 pixel;
void main()
{
    if (glyphPlace.x >= 0.0 && texture(glyphs, glyphPlace).r < 0.5)
        discard;
    pixel = gl_FrontFacing ? fragmentColour : fragmentBack;
#ifdef ROUND_DEPTH
    // To the nearest of depthSteps + 1 values, as a depth buffer of fewer
    // bits stores it.
    gl_FragDepth = floor(gl_FragCoord.z * depthSteps + 0.5) / depthSteps;
#endif
}
)";

// A driver's log as one line: its line breaks and runs of spaces as one
// space, none at either end.
std::string oneLine(const std::vector<GLchar>& log)
{
    std::string line;
    for (GLchar c : log) {
        if (c == '\0')
            break;
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space) {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line.empty() ? "(the driver gave no log)" : line;
}

// Says once, for the context whose objects are being made, why its shaders
// cannot be built, with the driver's log.
void reportShaderFailure(const char* what, const std::vector<GLchar>& log)
{
    failure = std::string("the OpenGL ES shaders of the GL 1.1 subset: ") + what + ": " + oneLine(log);
    platformError("%s", failure.c_str());
}

GLuint compileShader(GLenum type, const char* source, bool roundDepth = false)
{
    GLuint shader = glCreateShader(type);
    // The defines go after the first line, the version.
    const char* newline = std::strchr(source, '\n');
    const char* rest = newline != nullptr ? newline + 1 : source;
    const char* parts[3] = {source, roundDepth ? "#define ROUND_DEPTH\n" : "", rest};
    const GLint lengths[3] = {static_cast<GLint>(rest - source), -1, -1};
    glShaderSource(shader, 3, parts, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::vector<GLchar> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        reportShaderFailure(type == GL_VERTEX_SHADER ? "the vertex shader does not compile"
                                                     : "the fragment shader does not compile",
                            log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool makeObjects()
{
    if (gl->objectsMade)
        return gl->program != 0;
    gl->objectsMade = true;
    failure.clear();
    GLuint vertexShader =
        compileShader(GL_VERTEX_SHADER, vertexSourceOverride != nullptr ? vertexSourceOverride : vertexShaderSource);
    if (vertexShader == 0)
        return false;
    GLuint fragmentShader = compileShader(
        GL_FRAGMENT_SHADER, fragmentSourceOverride != nullptr ? fragmentSourceOverride : fragmentShaderSource,
        gl->depthBits > 0);
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "colour");
    glBindAttribLocation(program, 2, "texture");
    glBindAttribLocation(program, 3, "backColour");
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<GLchar> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        reportShaderFailure("the shaders do not link", log);
        glDeleteProgram(program);
        return false;
    }
    gl->program = program;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "glyphs"), 0);
    if (gl->depthBits > 0)
        glUniform1f(glGetUniformLocation(program, "depthSteps"), static_cast<GLfloat>((1u << gl->depthBits) - 1u));

    glGenVertexArrays(1, &gl->vertexArray);
    glBindVertexArray(gl->vertexArray);
    glGenBuffers(1, &gl->buffer);
    glBindBuffer(GL_ARRAY_BUFFER, gl->buffer);
    const GLsizei stride = sizeof(DrawVertex);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, position)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, colour)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, texture)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(DrawVertex, back)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);

    glGenTextures(1, &gl->texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->textureHeight = 0;
    gl->atlasDirty = true;

    // The state of the ES context that the subset mirrors.
    glViewport(gl->state.viewport[0], gl->state.viewport[1], gl->state.viewport[2], gl->state.viewport[3]);
    glClearColor(gl->state.clearColour[0], gl->state.clearColour[1], gl->state.clearColour[2],
                 gl->state.clearColour[3]);
    glClearDepthf(gl->state.clearDepth);
    glDepthFunc(gl->state.depthFunc);
    if (gl->state.depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    return true;
}

void uploadAtlas()
{
    if (!gl->atlasDirty || gl->atlasHeight == 0)
        return;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, gl->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasWidth, gl->atlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE, gl->atlas.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl->textureHeight = gl->atlasHeight;
    gl->atlasDirty = false;
}

// Draws what is queued: one upload, one draw a run.
void drawBatch()
{
    if (gl->batch.empty())
        return;
    if (makeObjects()) {
        uploadAtlas();
        glUseProgram(gl->program);
        glBindVertexArray(gl->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, gl->buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl->batch.size() * sizeof(DrawVertex)), gl->batch.data(),
                     GL_STREAM_DRAW);
        for (const Gl11Context::Run& run : gl->runs)
            glDrawArrays(run.mode, run.first, run.count);
    }
    gl->batch.clear();
    gl->runs.clear();
}

// Vertices for the batch, drawn as `mode` after what is queued.
void queue(GLenum mode, const DrawVertex* vertices, size_t count)
{
    if (count == 0)
        return;
    const GLsizei first = static_cast<GLsizei>(gl->batch.size());
    gl->batch.insert(gl->batch.end(), vertices, vertices + count);
    if (!gl->runs.empty() && gl->runs.back().mode == mode)
        gl->runs.back().count += static_cast<GLsizei>(count);
    else
        gl->runs.push_back({mode, first, static_cast<GLsizei>(count)});
}

// --- Primitives ------------------------------------------------------------------

// The vertices of a glBegin/glEnd pair as ES lines or triangles. In flat
// shading each primitive takes the colour of its last vertex, or the first
// for a polygon, as OpenGL 1.1 says.
void emit(std::vector<DrawVertex>& out, const DrawVertex& a, const DrawVertex& b, const DrawVertex& c,
          const DrawVertex* flatFrom)
{
    const DrawVertex* corners[3] = {&a, &b, &c};
    for (const DrawVertex* v : corners) {
        out.push_back(*v);
        if (flatFrom != nullptr) {
            std::memcpy(out.back().colour, flatFrom->colour, sizeof out.back().colour);
            std::memcpy(out.back().back, flatFrom->back, sizeof out.back().back);
        }
    }
}

void emitLine(std::vector<DrawVertex>& out, const DrawVertex& a, const DrawVertex& b, bool flat)
{
    out.push_back(a);
    out.push_back(b);
    if (flat)
        std::memcpy(out[out.size() - 2].colour, b.colour, sizeof b.colour);
}

// A line that lies along a boundary between two columns (or rows) of
// pixels, or nearly, is drawn on one or the other as the rasterizer breaks
// the tie, and rasterizers differ. Mesa's llvmpipe, which drew the
// reference pictures, puts a window coordinate on its grid of 1/256 pixel
// and draws a line on the boundary in the column left of it (the row
// below); SwiftShader (Chromium's WebGL without a GPU) resolves only a
// sixteenth of a pixel and breaks ties otherwise. So such a line is moved
// an eighth of a pixel to the side llvmpipe draws it on, where every
// rasterizer draws it the same.
void settleLineTies(std::vector<DrawVertex>& vertices)
{
    const GLint* vp = gl->state.viewport;
    if (vp[2] <= 0 || vp[3] <= 0)
        return;
    const GLfloat near = 1.0f / 16.0f; // nearer a boundary than this, in pixels, is a tie somewhere
    const GLfloat grid = 256.0f;
    const GLfloat shift = 1.0f / 8.0f;
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        DrawVertex& a = vertices[i];
        DrawVertex& b = vertices[i + 1];
        if (a.position[3] <= 0.0f || b.position[3] <= 0.0f)
            continue; // crosses the eye plane: clipped, no window line
        for (int axis = 0; axis < 2; ++axis) {
            const GLfloat size = static_cast<GLfloat>(vp[2 + axis]);
            const GLfloat origin = static_cast<GLfloat>(vp[axis]);
            const GLfloat wa = (a.position[axis] / a.position[3] + 1.0f) * 0.5f * size + origin;
            const GLfloat wb = (b.position[axis] / b.position[3] + 1.0f) * 0.5f * size + origin;
            const GLfloat boundary = std::round(wa);
            if (std::fabs(wa - boundary) > near || std::fabs(wb - boundary) > near)
                continue;
            const GLfloat snapped = std::floor((wa + wb) * 0.5f * grid + 0.5f) / grid;
            const GLfloat side = snapped > boundary ? shift : -shift;
            const GLfloat moved = (boundary + side - origin) / size * 2.0f - 1.0f;
            a.position[axis] = moved * a.position[3];
            b.position[axis] = moved * b.position[3];
        }
    }
}

// A line as triangles that cover the pixels OpenGL's line rasterization
// gives it (the diamond-exit rule, one pixel wide), so that lines and
// triangles are drawn in one run. Along its major axis the line takes the
// columns (rows) whose centre it passes, the column of its start when it
// starts inside that pixel's diamond and not the column of its end when it
// ends inside one; in each, the pixel whose centre is within half a pixel
// of the line at the column's centre. The pixels are chosen here, and each
// run of them in one row (column) is queued as a rectangle on pixel edges,
// which any rasterizer fills alike; depth and colour go along the line in
// window space. False when the line cannot be drawn so (an end behind the
// eye or beyond near or far): then it stays a line, clipped by the
// rasterizer.
bool queueLineAsRectangles(const DrawVertex& a, const DrawVertex& b)
{
    const GLint* vp = gl->state.viewport;
    if (vp[2] <= 0 || vp[3] <= 0)
        return false;
    const DrawVertex* ends[2] = {&a, &b};
    GLfloat window[2][3];
    for (int e = 0; e < 2; ++e) {
        const GLfloat* p = ends[e]->position;
        if (p[3] <= 0.0f || p[2] < -p[3] || p[2] > p[3])
            return false;
        window[e][0] = (p[0] / p[3] + 1.0f) * 0.5f * static_cast<GLfloat>(vp[2]) + static_cast<GLfloat>(vp[0]);
        window[e][1] = (p[1] / p[3] + 1.0f) * 0.5f * static_cast<GLfloat>(vp[3]) + static_cast<GLfloat>(vp[1]);
        window[e][2] = p[2] / p[3];
    }
    // u: the major axis, v: the minor one.
    const int major = std::fabs(window[1][0] - window[0][0]) >= std::fabs(window[1][1] - window[0][1]) ? 0 : 1;
    const int minor = 1 - major;
    const GLfloat ua = window[0][major], va = window[0][minor];
    const GLfloat ub = window[1][major], vb = window[1][minor];
    const GLfloat du = ub - ua;
    if (du == 0.0f)
        return true; // no length: no pixels
    const int step = du > 0.0f ? 1 : -1;
    auto inDiamond = [](GLfloat u, GLfloat v) {
        return std::fabs(u - (std::floor(u) + 0.5f)) + std::fabs(v - (std::floor(v) + 0.5f)) < 0.5f;
    };
    const int startColumn = static_cast<int>(std::floor(ua));
    const GLfloat startCentre = static_cast<GLfloat>(startColumn) + 0.5f;
    const bool startDrawn = (step > 0 ? ua <= startCentre : ua >= startCentre) || inDiamond(ua, va);
    const int first = startDrawn ? startColumn : startColumn + step;
    const int endColumn = static_cast<int>(std::floor(ub));
    const GLfloat endCentre = static_cast<GLfloat>(endColumn) + 0.5f;
    const bool endDrawn = (step > 0 ? ub > endCentre : ub < endCentre) && !inDiamond(ub, vb);
    const int last = endDrawn ? endColumn : endColumn - step;
    if ((last - first) * step < 0)
        return true; // no column: no pixels
    const GLfloat slope = (vb - va) / du;
    auto rowAt = [&](int column) {
        return static_cast<int>(std::floor(va + (static_cast<GLfloat>(column) + 0.5f - ua) * slope));
    };
    // One rectangle: columns lo..hi (in the order drawn) in one row.
    auto rectangle = [&](int lo, int hi, int row) {
        const int left = lo < hi ? lo : hi;
        const int right = (lo < hi ? hi : lo) + 1;
        DrawVertex corners[4];
        const int us[4] = {left, right, right, left};
        const int vs[4] = {row, row, row + 1, row + 1};
        for (int i = 0; i < 4; ++i) {
            // Depth and colour as along the line, so that at each column's
            // centre they are the line's there.
            const GLfloat t = (static_cast<GLfloat>(us[i]) - ua) / du;
            GLfloat w[2];
            w[major] = static_cast<GLfloat>(us[i]);
            w[minor] = static_cast<GLfloat>(vs[i]);
            DrawVertex& c = corners[i];
            c.position[0] = (w[0] - static_cast<GLfloat>(vp[0])) / static_cast<GLfloat>(vp[2]) * 2.0f - 1.0f;
            c.position[1] = (w[1] - static_cast<GLfloat>(vp[1])) / static_cast<GLfloat>(vp[3]) * 2.0f - 1.0f;
            c.position[2] = window[0][2] + t * (window[1][2] - window[0][2]);
            c.position[3] = 1.0f;
            for (int k = 0; k < 4; ++k)
                c.colour[k] = c.back[k] = a.colour[k] + t * (b.colour[k] - a.colour[k]);
            c.texture[0] = c.texture[1] = -1.0f;
        }
        const DrawVertex two[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        queue(GL_TRIANGLES, two, 6);
    };
    int runStart = first;
    int runRow = rowAt(first);
    for (int column = first; column != last + step; column += step) {
        const int row = rowAt(column);
        if (row != runRow) {
            rectangle(runStart, column - step, runRow);
            runStart = column;
            runRow = row;
        }
    }
    rectangle(runStart, last, runRow);
    return true;
}

void drawPrimitive()
{
    const std::vector<DrawVertex>& v = gl->vertices;
    std::vector<DrawVertex>& out = gl->drawn;
    out.clear();
    const bool flat = gl->state.shadeModel == GL_FLAT;
    const size_t n = v.size();
    bool lines = false;
    switch (gl->primitive) {
    case GL_LINES:
        lines = true;
        for (size_t i = 0; i + 1 < n; i += 2)
            emitLine(out, v[i], v[i + 1], flat);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        lines = true;
        for (size_t i = 0; n >= 2 && i + 1 < n; ++i)
            emitLine(out, v[i], v[i + 1], flat);
        if (gl->primitive == GL_LINE_LOOP && n >= 2)
            emitLine(out, v[n - 1], v[0], flat);
        break;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3)
            emit(out, v[i], v[i + 1], v[i + 2], flat ? &v[i + 2] : nullptr);
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0)
                emit(out, v[i], v[i + 1], v[i + 2], flat ? &v[i + 2] : nullptr);
            else
                emit(out, v[i + 1], v[i], v[i + 2], flat ? &v[i + 2] : nullptr);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (size_t i = 1; i + 1 < n; ++i)
            emit(out, v[0], v[i], v[i + 1], flat ? &v[i + 1] : nullptr);
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            emit(out, v[i], v[i + 1], v[i + 2], flat ? &v[i + 3] : nullptr);
            emit(out, v[i], v[i + 2], v[i + 3], flat ? &v[i + 3] : nullptr);
        }
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) {
            emit(out, v[i], v[i + 1], v[i + 3], flat ? &v[i + 3] : nullptr);
            emit(out, v[i], v[i + 3], v[i + 2], flat ? &v[i + 3] : nullptr);
        }
        break;
    case GL_POLYGON:
        for (size_t i = 1; i + 1 < n; ++i)
            emit(out, v[0], v[i], v[i + 1], flat ? &v[0] : nullptr);
        break;
    }
    if (!lines) {
        queue(GL_TRIANGLES, out.data(), out.size());
        return;
    }
    settleLineTies(out);
    if (!gl->linesAsTriangles) {
        queue(GL_LINES, out.data(), out.size());
        return;
    }
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        if (!queueLineAsRectangles(out[i], out[i + 1]))
            queue(GL_LINES, &out[i], 2);
    }
}

// --- Raster position and bitmaps -------------------------------------------------

// Window coordinates to clip coordinates of the current viewport.
void windowToClip(GLfloat x, GLfloat y, GLfloat depth, GLfloat out[4])
{
    const GLint* vp = gl->state.viewport;
    out[0] = (x - static_cast<GLfloat>(vp[0])) / static_cast<GLfloat>(vp[2]) * 2.0f - 1.0f;
    out[1] = (y - static_cast<GLfloat>(vp[1])) / static_cast<GLfloat>(vp[3]) * 2.0f - 1.0f;
    out[2] = depth * 2.0f - 1.0f;
    out[3] = 1.0f;
}

// A bitmap at the raster position, queued, and the position moved on.
void executeBitmap(const BitmapCommandData& place, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove)
{
    Attributes& s = gl->state;
    if (!s.rasterValid)
        return;
    if (place.width > 0 && place.height > 0 && gl->state.viewport[2] > 0 && gl->state.viewport[3] > 0) {
        // A raster position a rounding error below a pixel's edge lands on
        // that pixel.
        const GLfloat epsilon = 0.0001f;
        const GLfloat x0 = std::floor(s.rasterPosition[0] - xorig + epsilon);
        const GLfloat y0 = std::floor(s.rasterPosition[1] - yorig + epsilon);
        const GLfloat x1 = x0 + static_cast<GLfloat>(place.width);
        const GLfloat y1 = y0 + static_cast<GLfloat>(place.height);
        const GLfloat s0 = static_cast<GLfloat>(place.x) / atlasWidth;
        const GLfloat s1 = static_cast<GLfloat>(place.x + place.width) / atlasWidth;
        const GLfloat t0 = static_cast<GLfloat>(place.y) / static_cast<GLfloat>(gl->atlasHeight);
        const GLfloat t1 = static_cast<GLfloat>(place.y + place.height) / static_cast<GLfloat>(gl->atlasHeight);
        DrawVertex corners[4];
        const GLfloat xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const GLfloat ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
        for (int i = 0; i < 4; ++i) {
            windowToClip(xs[i], ys[i], s.rasterPosition[2], corners[i].position);
            std::memcpy(corners[i].colour, s.rasterColour, sizeof corners[i].colour);
            std::memcpy(corners[i].back, s.rasterColour, sizeof corners[i].back);
            corners[i].texture[0] = ss[i];
            corners[i].texture[1] = ts[i];
        }
        const DrawVertex quad[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        queue(GL_TRIANGLES, quad, 6);
    }
    s.rasterPosition[0] += xmove;
    s.rasterPosition[1] += ymove;
}

// A place in the glyph texture for a bitmap of this size; false when the
// texture is full.
bool placeBitmap(GLsizei width, GLsizei height, BitmapCommandData* place)
{
    place->width = width;
    place->height = height;
    place->x = place->y = 0;
    if (width == 0 || height == 0)
        return true;
    if (width + 1 > atlasWidth)
        return false;
    // Queued bitmaps are drawn from the texture as it is.
    drawBatch();
    if (gl->liveBitmaps == 0) {
        gl->shelfX = gl->shelfY = gl->shelfHeight = 0;
    }
    if (gl->shelfX + width + 1 > atlasWidth) {
        gl->shelfY += gl->shelfHeight;
        gl->shelfX = 0;
        gl->shelfHeight = 0;
    }
    if (gl->shelfY + height + 1 > maxAtlasHeight)
        return false;
    place->x = gl->shelfX;
    place->y = gl->shelfY;
    gl->shelfX += width + 1;
    if (height + 1 > gl->shelfHeight)
        gl->shelfHeight = height + 1;
    int needed = gl->shelfY + gl->shelfHeight;
    if (needed > gl->atlasHeight) {
        int grown = gl->atlasHeight == 0 ? 64 : gl->atlasHeight;
        while (grown < needed)
            grown *= 2;
        gl->atlas.resize(static_cast<size_t>(atlasWidth) * static_cast<size_t>(grown), 0);
        gl->atlasHeight = grown;
    }
    gl->atlasDirty = true;
    return true;
}

void storeBitmap(const BitmapCommandData& place, const GLubyte* bitmap)
{
    const int rowBytes = (place.width + 7) / 8;
    const int alignment = gl->unpackAlignment;
    const int stride = (rowBytes + alignment - 1) / alignment * alignment;
    for (int row = 0; row < place.height; ++row) {
        const GLubyte* source = bitmap + static_cast<size_t>(row) * static_cast<size_t>(stride);
        GLubyte* target = &gl->atlas[static_cast<size_t>(place.y + row) * atlasWidth + static_cast<size_t>(place.x)];
        for (int x = 0; x < place.width; ++x)
            target[x] = (source[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    }
}

void releaseBitmap(const Command& command)
{
    if (command.op == Op::bitmap && command.i[2] > 0 && command.i[3] > 0)
        --gl->liveBitmaps;
}

// --- Display lists ----------------------------------------------------------------

// Records a command while a list is compiled; true when it is only to be
// recorded (GL_COMPILE).
bool recorded(Command command)
{
    if (gl == nullptr)
        return true;
    if (gl->compilingList == 0)
        return false;
    gl->compiling.commands.push_back(std::move(command));
    return gl->compileMode == GL_COMPILE;
}

Command command(Op op, GLfloat a = 0, GLfloat b = 0, GLfloat c = 0, GLfloat d = 0)
{
    Command command;
    command.op = op;
    command.f[0] = a;
    command.f[1] = b;
    command.f[2] = c;
    command.f[3] = d;
    command.i[0] = command.i[1] = command.i[2] = command.i[3] = 0;
    return command;
}

Command command(Op op, GLint a, GLint b = 0, GLint c = 0, GLint d = 0)
{
    Command result = command(op, 0.0f);
    result.i[0] = a;
    result.i[1] = b;
    result.i[2] = c;
    result.i[3] = d;
    return result;
}

void doBegin(GLenum mode);
void doEnd();
void doVertex(GLfloat x, GLfloat y, GLfloat z);
void doColour(GLfloat r, GLfloat g, GLfloat b);
void doMatrixMode(GLenum mode);
void doLoadIdentity();
void doPushMatrix();
void doPopMatrix();
void doMultiply(const Matrix& m);
void doTranslate(GLfloat x, GLfloat y, GLfloat z);
void doRotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void doViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void doClear(GLbitfield mask);
void doClearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void doClearDepth(GLfloat depth);
void doEnable(GLenum cap, bool on);
void doDepthFunc(GLenum func);
void doShadeModel(GLenum mode);
void doHint(GLenum target, GLenum mode);
void doRasterPos(GLfloat x, GLfloat y);
void doCallList(GLuint list);
void doListBase(GLuint base);
void doPushAttrib(GLbitfield mask);
void doPopAttrib();
void doMaterial(GLenum face, GLenum pname, const GLfloat* params);
void doLightModel(GLenum pname, const GLfloat* params);

Matrix matrixOf(const std::vector<GLdouble>& m)
{
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = static_cast<GLfloat>(m[static_cast<size_t>(i)]);
    return r;
}

void execute(const Command& c)
{
    switch (c.op) {
    case Op::begin: doBegin(static_cast<GLenum>(c.i[0])); break;
    case Op::end: doEnd(); break;
    case Op::vertex: doVertex(c.f[0], c.f[1], c.f[2]); break;
    case Op::colour: doColour(c.f[0], c.f[1], c.f[2]); break;
    case Op::matrixMode: doMatrixMode(static_cast<GLenum>(c.i[0])); break;
    case Op::loadIdentity: doLoadIdentity(); break;
    case Op::pushMatrix: doPushMatrix(); break;
    case Op::popMatrix: doPopMatrix(); break;
    case Op::translate: doTranslate(c.f[0], c.f[1], c.f[2]); break;
    case Op::rotate: doRotate(c.f[0], c.f[1], c.f[2], c.f[3]); break;
    case Op::multMatrix: doMultiply(matrixOf(c.matrix)); break;
    case Op::viewport: doViewport(c.i[0], c.i[1], c.i[2], c.i[3]); break;
    case Op::clear: doClear(static_cast<GLbitfield>(c.i[0])); break;
    case Op::clearColour: doClearColour(c.f[0], c.f[1], c.f[2], c.f[3]); break;
    case Op::clearDepth: doClearDepth(c.f[0]); break;
    case Op::enable: doEnable(static_cast<GLenum>(c.i[0]), true); break;
    case Op::disable: doEnable(static_cast<GLenum>(c.i[0]), false); break;
    case Op::depthFunc: doDepthFunc(static_cast<GLenum>(c.i[0])); break;
    case Op::shadeModel: doShadeModel(static_cast<GLenum>(c.i[0])); break;
    case Op::hint: doHint(static_cast<GLenum>(c.i[0]), static_cast<GLenum>(c.i[1])); break;
    case Op::rasterPos: doRasterPos(c.f[0], c.f[1]); break;
    case Op::bitmap: {
        const BitmapCommandData place = {c.i[0], c.i[1], c.i[2], c.i[3]};
        executeBitmap(place, c.f[0], c.f[1], c.f[2], c.f[3]);
        break;
    }
    case Op::callList: doCallList(static_cast<GLuint>(c.i[0])); break;
    case Op::listBase: doListBase(static_cast<GLuint>(c.i[0])); break;
    case Op::pushAttrib: doPushAttrib(static_cast<GLbitfield>(c.i[0])); break;
    case Op::popAttrib: doPopAttrib(); break;
    case Op::material: doMaterial(static_cast<GLenum>(c.i[0]), static_cast<GLenum>(c.i[1]), c.f); break;
    case Op::lightModel: doLightModel(static_cast<GLenum>(c.i[0]), c.f); break;
    }
}

DisplayList* listNamed(GLuint name)
{
    if (name == 0 || name >= gl->lists.size())
        return nullptr;
    return gl->lists[name];
}

void doCallList(GLuint name)
{
    DisplayList* list = listNamed(name);
    if (list == nullptr || gl->nesting >= maxListNesting)
        return;
    ++gl->nesting;
    for (const Command& c : list->commands)
        execute(c);
    --gl->nesting;
}

void doListBase(GLuint base)
{
    gl->state.listBase = base;
}

// --- State -------------------------------------------------------------------------

void doBegin(GLenum mode)
{
    if (gl->inBeginEnd) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    if (mode > GL_POLYGON) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl->inBeginEnd = true;
    gl->primitive = mode;
    gl->vertices.clear();
}

void doEnd()
{
    if (!gl->inBeginEnd) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    gl->inBeginEnd = false;
    drawPrimitive();
}

GLfloat clamped(GLfloat value);

// The colour lighting gives a vertex with every light off: the material's
// emission plus the scene's ambient light on its ambient colour, the
// diffuse alpha; `side` 0 the front material, 1 the back.
void litColour(int side, GLfloat out[4])
{
    const Attributes& s = gl->state;
    const GLfloat(*m)[4] = s.material[side];
    for (int k = 0; k < 3; ++k)
        out[k] = clamped(m[emission][k] + s.lightModelAmbient[k] * m[ambient][k]);
    out[3] = clamped(m[diffuse][3]);
}

void doVertex(GLfloat x, GLfloat y, GLfloat z)
{
    if (!gl->inBeginEnd)
        return; // outside glBegin/glEnd a vertex has no effect
    const Matrix mvp = multiply(gl->projection.back(), gl->modelview.back());
    const GLfloat object[4] = {x, y, z, 1.0f};
    DrawVertex v;
    transform(mvp, object, v.position);
    if (gl->state.lighting) {
        litColour(0, v.colour);
        litColour(gl->state.twoSide ? 1 : 0, v.back);
    } else {
        std::memcpy(v.colour, gl->state.colour, sizeof v.colour);
        std::memcpy(v.back, gl->state.colour, sizeof v.back);
    }
    v.texture[0] = v.texture[1] = -1.0f;
    gl->vertices.push_back(v);
}

GLfloat clamped(GLfloat value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void doColour(GLfloat r, GLfloat g, GLfloat b)
{
    gl->state.colour[0] = r;
    gl->state.colour[1] = g;
    gl->state.colour[2] = b;
    gl->state.colour[3] = 1.0f;
}

void doMatrixMode(GLenum mode)
{
    if (refusedInBeginEnd())
        return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl->matrixMode = mode;
}

void doLoadIdentity()
{
    if (refusedInBeginEnd())
        return;
    currentMatrix() = identity;
}

void doPushMatrix()
{
    if (refusedInBeginEnd())
        return;
    std::vector<Matrix>& stack = currentStack();
    const size_t limit = static_cast<size_t>(gl->matrixMode == GL_PROJECTION ? maxProjectionDepth : maxModelviewDepth);
    if (stack.size() >= limit) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    stack.push_back(stack.back());
}

void doPopMatrix()
{
    if (refusedInBeginEnd())
        return;
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() <= 1) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    stack.pop_back();
}

void doMultiply(const Matrix& m)
{
    if (refusedInBeginEnd())
        return;
    currentMatrix() = multiply(currentMatrix(), m);
}

void doTranslate(GLfloat x, GLfloat y, GLfloat z)
{
    Matrix t = identity;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    doMultiply(t);
}

// The rotation of OpenGL 1.1: `angle` degrees counter-clockwise about the
// axis (x, y, z), normalised.
void doRotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (refusedInBeginEnd())
        return;
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f)
        return; // no axis: the matrix is unchanged
    x /= length;
    y /= length;
    z /= length;
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const GLfloat s = static_cast<GLfloat>(std::sin(radians));
    const GLfloat c = static_cast<GLfloat>(std::cos(radians));
    const GLfloat k = 1.0f - c;
    Matrix r = identity;
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    doMultiply(r);
}

void doViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (refusedInBeginEnd())
        return;
    if (width < 0 || height < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    GLint* vp = gl->state.viewport;
    if (vp[0] == x && vp[1] == y && vp[2] == width && vp[3] == height)
        return;
    drawBatch();
    vp[0] = x;
    vp[1] = y;
    vp[2] = width;
    vp[3] = height;
    if (gl->objectsMade)
        glViewport(x, y, width, height);
}

void doClear(GLbitfield mask)
{
    if (refusedInBeginEnd())
        return;
    if (mask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
        setError(GL_INVALID_VALUE);
        return;
    }
    drawBatch();
    if (makeObjects())
        glClear(mask);
}

void doClearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    if (refusedInBeginEnd())
        return;
    GLfloat* c = gl->state.clearColour;
    c[0] = clamped(r);
    c[1] = clamped(g);
    c[2] = clamped(b);
    c[3] = clamped(a);
    if (gl->objectsMade)
        glClearColor(c[0], c[1], c[2], c[3]);
}

void doClearDepth(GLfloat depth)
{
    if (refusedInBeginEnd())
        return;
    gl->state.clearDepth = clamped(depth);
    if (gl->objectsMade)
        glClearDepthf(gl->state.clearDepth);
}

void doEnable(GLenum cap, bool on)
{
    if (refusedInBeginEnd())
        return;
    if (cap == GL_LIGHTING) {
        gl->state.lighting = on;
        return;
    }
    if (cap != GL_DEPTH_TEST) {
        setError(GL_INVALID_ENUM);
        return;
    }
    if (gl->state.depthTest == on)
        return;
    drawBatch();
    gl->state.depthTest = on;
    if (gl->objectsMade) {
        if (on)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
}

void doDepthFunc(GLenum func)
{
    if (refusedInBeginEnd())
        return;
    if (func < GL_NEVER || func > GL_ALWAYS) {
        setError(GL_INVALID_ENUM);
        return;
    }
    if (gl->state.depthFunc == func)
        return;
    drawBatch();
    gl->state.depthFunc = func;
    if (gl->objectsMade)
        glDepthFunc(func);
}

void doShadeModel(GLenum mode)
{
    if (refusedInBeginEnd())
        return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        setError(GL_INVALID_ENUM);
        return;
    }
    gl->state.shadeModel = mode;
}

void doHint(GLenum target, GLenum mode)
{
    if (refusedInBeginEnd())
        return;
    if (target != GL_PERSPECTIVE_CORRECTION_HINT || (mode != GL_DONT_CARE && mode != GL_FASTEST && mode != GL_NICEST)) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // Colours are interpolated perspective-correct whatever the hint.
    gl->state.perspectiveHint = mode;
}

// The raster position: the point through the modelview and projection,
// valid when inside the clip volume, then to window coordinates, with the
// current colour as the raster colour.
void doRasterPos(GLfloat x, GLfloat y)
{
    if (refusedInBeginEnd())
        return;
    Attributes& s = gl->state;
    const GLfloat object[4] = {x, y, 0.0f, 1.0f};
    GLfloat eye[4], clip[4];
    transform(gl->modelview.back(), object, eye);
    transform(gl->projection.back(), eye, clip);
    const GLfloat w = clip[3];
    s.rasterValid = clip[0] >= -w && clip[0] <= w && clip[1] >= -w && clip[1] <= w && clip[2] >= -w && clip[2] <= w;
    if (!s.rasterValid)
        return;
    const GLint* vp = s.viewport;
    s.rasterPosition[0] = (clip[0] / w + 1.0f) * 0.5f * static_cast<GLfloat>(vp[2]) + static_cast<GLfloat>(vp[0]);
    s.rasterPosition[1] = (clip[1] / w + 1.0f) * 0.5f * static_cast<GLfloat>(vp[3]) + static_cast<GLfloat>(vp[1]);
    s.rasterPosition[2] = (clip[2] / w + 1.0f) * 0.5f;
    s.rasterPosition[3] = w;
    if (s.lighting) {
        litColour(0, s.rasterColour);
        return;
    }
    for (int i = 0; i < 4; ++i)
        s.rasterColour[i] = clamped(s.colour[i]);
}

void doMaterial(GLenum face, GLenum pname, const GLfloat* params)
{
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) {
        setError(GL_INVALID_ENUM);
        return;
    }
    int first = 0, count = 1;
    switch (pname) {
    case GL_AMBIENT: first = ambient; break;
    case GL_DIFFUSE: first = diffuse; break;
    case GL_SPECULAR: first = specular; break;
    case GL_EMISSION: first = emission; break;
    case GL_AMBIENT_AND_DIFFUSE:
        first = ambient;
        count = 2;
        break;
    default: setError(GL_INVALID_ENUM); return;
    }
    for (int side = 0; side < 2; ++side) {
        if ((side == 0 && face == GL_BACK) || (side == 1 && face == GL_FRONT))
            continue;
        for (int colour = first; colour < first + count; ++colour)
            std::memcpy(gl->state.material[side][colour], params, 4 * sizeof(GLfloat));
    }
}

void doLightModel(GLenum pname, const GLfloat* params)
{
    if (refusedInBeginEnd())
        return;
    if (pname == GL_LIGHT_MODEL_AMBIENT)
        std::memcpy(gl->state.lightModelAmbient, params, sizeof gl->state.lightModelAmbient);
    else if (pname == GL_LIGHT_MODEL_TWO_SIDE)
        gl->state.twoSide = params[0] != 0.0f;
    else
        setError(GL_INVALID_ENUM);
}

void doPushAttrib(GLbitfield mask)
{
    if (refusedInBeginEnd())
        return;
    if (static_cast<int>(gl->attribStack.size()) >= maxAttribDepth) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    gl->attribStack.push_back(gl->state);
    gl->attribStack.back().mask = mask;
}

void doPopAttrib()
{
    if (refusedInBeginEnd())
        return;
    if (gl->attribStack.empty()) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    const Attributes saved = gl->attribStack.back();
    gl->attribStack.pop_back();
    Attributes& s = gl->state;
    if (saved.mask & GL_CURRENT_BIT) {
        std::memcpy(s.colour, saved.colour, sizeof s.colour);
        std::memcpy(s.rasterPosition, saved.rasterPosition, sizeof s.rasterPosition);
        std::memcpy(s.rasterColour, saved.rasterColour, sizeof s.rasterColour);
        s.rasterValid = saved.rasterValid;
    }
    if (saved.mask & GL_LIGHTING_BIT) {
        s.shadeModel = saved.shadeModel;
        s.twoSide = saved.twoSide;
        std::memcpy(s.lightModelAmbient, saved.lightModelAmbient, sizeof s.lightModelAmbient);
        std::memcpy(s.material, saved.material, sizeof s.material);
    }
    if (saved.mask & (GL_LIGHTING_BIT | GL_ENABLE_BIT))
        s.lighting = saved.lighting;
    if (saved.mask & GL_VIEWPORT_BIT)
        doViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    if (saved.mask & GL_COLOR_BUFFER_BIT)
        doClearColour(saved.clearColour[0], saved.clearColour[1], saved.clearColour[2], saved.clearColour[3]);
    if (saved.mask & GL_DEPTH_BUFFER_BIT) {
        doClearDepth(saved.clearDepth);
        doDepthFunc(saved.depthFunc);
    }
    if (saved.mask & (GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT))
        doEnable(GL_DEPTH_TEST, saved.depthTest);
    if (saved.mask & GL_HINT_BIT)
        s.perspectiveHint = saved.perspectiveHint;
    if (saved.mask & GL_LIST_BIT)
        s.listBase = saved.listBase;
    if (saved.mask & GL_TRANSFORM_BIT)
        gl->matrixMode = saved.matrixMode;
}

void resetState(Gl11Context& context)
{
    Attributes& s = context.state;
    s.colour[0] = s.colour[1] = s.colour[2] = s.colour[3] = 1.0f;
    s.rasterPosition[0] = s.rasterPosition[1] = s.rasterPosition[2] = 0.0f;
    s.rasterPosition[3] = 1.0f;
    s.rasterColour[0] = s.rasterColour[1] = s.rasterColour[2] = s.rasterColour[3] = 1.0f;
    s.rasterValid = true;
    s.shadeModel = GL_SMOOTH;
    s.clearColour[0] = s.clearColour[1] = s.clearColour[2] = s.clearColour[3] = 0.0f;
    s.clearDepth = 1.0f;
    s.depthTest = false;
    s.depthFunc = GL_LESS;
    s.perspectiveHint = GL_DONT_CARE;
    s.listBase = 0;
    s.matrixMode = GL_MODELVIEW;
    s.lighting = false;
    s.twoSide = false;
    const GLfloat defaults[materialColours][4] = {
        {0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    for (int side = 0; side < 2; ++side)
        std::memcpy(s.material[side], defaults, sizeof defaults);
    for (int k = 0; k < 3; ++k)
        s.lightModelAmbient[k] = 0.2f;
    s.lightModelAmbient[3] = 1.0f;
    context.lists.assign(1, nullptr);
}

} // namespace

// --- The calls -------------------------------------------------------------------

void gl11Begin(GLenum mode)
{
    if (!recorded(command(Op::begin, static_cast<GLint>(mode))))
        doBegin(mode);
}

void gl11End()
{
    if (!recorded(command(Op::end, 0)))
        doEnd();
}

void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!recorded(command(Op::vertex, x, y, z)))
        doVertex(x, y, z);
}

void gl11Color3f(GLfloat red, GLfloat green, GLfloat blue)
{
    if (!recorded(command(Op::colour, red, green, blue)))
        doColour(red, green, blue);
}

void gl11MatrixMode(GLenum mode)
{
    if (!recorded(command(Op::matrixMode, static_cast<GLint>(mode))))
        doMatrixMode(mode);
}

void gl11LoadIdentity()
{
    if (!recorded(command(Op::loadIdentity, 0)))
        doLoadIdentity();
}

void gl11PushMatrix()
{
    if (!recorded(command(Op::pushMatrix, 0)))
        doPushMatrix();
}

void gl11PopMatrix()
{
    if (!recorded(command(Op::popMatrix, 0)))
        doPopMatrix();
}

void gl11Translatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (!recorded(command(Op::translate, x, y, z)))
        doTranslate(x, y, z);
}

void gl11Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (!recorded(command(Op::rotate, angle, x, y, z)))
        doRotate(angle, x, y, z);
}

void gl11MultMatrixd(const GLdouble* m)
{
    if (m == nullptr)
        return;
    Command c = command(Op::multMatrix, 0);
    c.matrix.assign(m, m + 16);
    const Matrix single = matrixOf(c.matrix);
    if (!recorded(std::move(c)))
        doMultiply(single);
}

void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (!recorded(command(Op::viewport, x, y, width, height)))
        doViewport(x, y, width, height);
}

void gl11Clear(GLbitfield mask)
{
    if (!recorded(command(Op::clear, static_cast<GLint>(mask))))
        doClear(mask);
}

void gl11ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    if (!recorded(command(Op::clearColour, red, green, blue, alpha)))
        doClearColour(red, green, blue, alpha);
}

void gl11ClearDepth(GLclampd depth)
{
    if (!recorded(command(Op::clearDepth, static_cast<GLfloat>(depth))))
        doClearDepth(static_cast<GLfloat>(depth));
}

void gl11Enable(GLenum cap)
{
    if (!recorded(command(Op::enable, static_cast<GLint>(cap))))
        doEnable(cap, true);
}

void gl11Disable(GLenum cap)
{
    if (!recorded(command(Op::disable, static_cast<GLint>(cap))))
        doEnable(cap, false);
}

void gl11DepthFunc(GLenum func)
{
    if (!recorded(command(Op::depthFunc, static_cast<GLint>(func))))
        doDepthFunc(func);
}

void gl11ShadeModel(GLenum mode)
{
    if (!recorded(command(Op::shadeModel, static_cast<GLint>(mode))))
        doShadeModel(mode);
}

void gl11Hint(GLenum target, GLenum mode)
{
    if (!recorded(command(Op::hint, static_cast<GLint>(target), static_cast<GLint>(mode))))
        doHint(target, mode);
}

void gl11RasterPos2f(GLfloat x, GLfloat y)
{
    if (!recorded(command(Op::rasterPos, x, y)))
        doRasterPos(x, y);
}

// Executed at once, never compiled: it says how the pixels of later calls
// (glBitmap) are read.
void gl11PixelStorei(GLenum pname, GLint param)
{
    if (refusedInBeginEnd())
        return;
    if (pname != GL_UNPACK_ALIGNMENT) {
        setError(GL_INVALID_ENUM);
        return;
    }
    if (param != 1 && param != 2 && param != 4 && param != 8) {
        setError(GL_INVALID_VALUE);
        return;
    }
    gl->unpackAlignment = param;
}

void gl11Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                const GLubyte* bitmap)
{
    if (refusedInBeginEnd())
        return;
    if (width < 0 || height < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    if (bitmap == nullptr) {
        // No pixels: only the move.
        width = 0;
        height = 0;
    }
    // The pixels are read now, in the list or for this one call.
    BitmapCommandData place;
    if (!placeBitmap(width, height, &place)) {
        setError(GL_OUT_OF_MEMORY);
        return;
    }
    if (place.width > 0 && place.height > 0) {
        storeBitmap(place, bitmap);
        ++gl->liveBitmaps;
    }
    Command c = command(Op::bitmap, place.x, place.y, place.width, place.height);
    c.f[0] = xorig;
    c.f[1] = yorig;
    c.f[2] = xmove;
    c.f[3] = ymove;
    if (gl->compilingList != 0) {
        const bool onlyRecorded = gl->compileMode == GL_COMPILE;
        gl->compiling.commands.push_back(c);
        if (onlyRecorded)
            return;
        executeBitmap(place, xorig, yorig, xmove, ymove);
        return;
    }
    // Its place in the texture is given to another only after the queued
    // quad is drawn (placeBitmap draws the batch first).
    executeBitmap(place, xorig, yorig, xmove, ymove);
    releaseBitmap(c);
}

GLuint gl11GenLists(GLsizei range)
{
    if (refusedInBeginEnd())
        return 0;
    if (range < 0) {
        setError(GL_INVALID_VALUE);
        return 0;
    }
    if (range == 0)
        return 0;
    // The first run of `range` unused names; a name is used from here on,
    // an empty list until compiled.
    std::vector<DisplayList*>& lists = gl->lists;
    GLuint first = 1;
    GLuint run = 0;
    for (GLuint name = 1; name < lists.size() && run < static_cast<GLuint>(range); ++name) {
        if (lists[name] == nullptr) {
            if (run == 0)
                first = name;
            ++run;
        } else {
            run = 0;
        }
    }
    if (run < static_cast<GLuint>(range)) {
        if (run == 0)
            first = static_cast<GLuint>(lists.size());
        lists.resize(first + static_cast<GLuint>(range), nullptr);
    }
    for (GLuint name = first; name < first + static_cast<GLuint>(range); ++name)
        lists[name] = new DisplayList();
    return first;
}

void gl11NewList(GLuint list, GLenum mode)
{
    if (refusedInBeginEnd())
        return;
    if (list == 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
        setError(GL_INVALID_ENUM);
        return;
    }
    if (gl->compilingList != 0) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    gl->compilingList = list;
    gl->compileMode = mode;
    gl->compiling.commands.clear();
}

void gl11EndList()
{
    if (refusedInBeginEnd())
        return;
    if (gl->compilingList == 0) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    const GLuint name = gl->compilingList;
    gl->compilingList = 0;
    if (name >= gl->lists.size())
        gl->lists.resize(name + 1, nullptr);
    DisplayList*& list = gl->lists[name];
    if (list == nullptr)
        list = new DisplayList();
    for (const Command& c : list->commands)
        releaseBitmap(c);
    list->commands = std::move(gl->compiling.commands);
    gl->compiling.commands.clear();
}

void gl11CallList(GLuint list)
{
    if (recorded(command(Op::callList, static_cast<GLint>(list))))
        return;
    doCallList(list);
}

void gl11CallLists(GLsizei n, GLenum type, const GLvoid* lists)
{
    if (gl == nullptr)
        return;
    if (n < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
        setError(GL_INVALID_ENUM);
        return;
    }
    if (lists == nullptr)
        return;
    // Each name plus the list base, as glCallList of it would be.
    for (GLsizei i = 0; i < n; ++i) {
        GLuint name = 0;
        if (type == GL_UNSIGNED_BYTE)
            name = static_cast<const GLubyte*>(lists)[i];
        else if (type == GL_UNSIGNED_SHORT)
            name = static_cast<const GLushort*>(lists)[i];
        else
            name = static_cast<const GLuint*>(lists)[i];
        name += gl->state.listBase;
        if (!recorded(command(Op::callList, static_cast<GLint>(name))))
            doCallList(name);
    }
}

void gl11ListBase(GLuint base)
{
    if (!recorded(command(Op::listBase, static_cast<GLint>(base))))
        doListBase(base);
}

void gl11DeleteLists(GLuint list, GLsizei range)
{
    if (refusedInBeginEnd())
        return;
    if (range < 0) {
        setError(GL_INVALID_VALUE);
        return;
    }
    for (GLuint name = list; name < list + static_cast<GLuint>(range) && name < gl->lists.size(); ++name) {
        DisplayList*& l = gl->lists[name];
        if (l == nullptr || name == 0)
            continue;
        for (const Command& c : l->commands)
            releaseBitmap(c);
        delete l;
        l = nullptr;
    }
}

GLboolean gl11IsList(GLuint list)
{
    if (refusedInBeginEnd())
        return GL_FALSE;
    return listNamed(list) != nullptr ? GL_TRUE : GL_FALSE;
}

void gl11PushAttrib(GLbitfield mask)
{
    if (!recorded(command(Op::pushAttrib, static_cast<GLint>(mask))))
        doPushAttrib(mask);
}

void gl11PopAttrib()
{
    if (!recorded(command(Op::popAttrib, 0)))
        doPopAttrib();
}

void gl11GetFloatv(GLenum pname, GLfloat* params)
{
    if (refusedInBeginEnd() || params == nullptr)
        return;
    const Attributes& s = gl->state;
    switch (pname) {
    case GL_CURRENT_COLOR: std::memcpy(params, s.colour, sizeof s.colour); return;
    case GL_CURRENT_RASTER_COLOR: std::memcpy(params, s.rasterColour, sizeof s.rasterColour); return;
    case GL_CURRENT_RASTER_POSITION: std::memcpy(params, s.rasterPosition, sizeof s.rasterPosition); return;
    case GL_MODELVIEW_MATRIX: std::memcpy(params, gl->modelview.back().m, sizeof(Matrix)); return;
    case GL_PROJECTION_MATRIX: std::memcpy(params, gl->projection.back().m, sizeof(Matrix)); return;
    }
    GLint value[4] = {0, 0, 0, 0};
    gl11GetIntegerv(pname, value);
    params[0] = static_cast<GLfloat>(value[0]);
}

void gl11GetIntegerv(GLenum pname, GLint* params)
{
    if (refusedInBeginEnd() || params == nullptr)
        return;
    const Attributes& s = gl->state;
    switch (pname) {
    case GL_UNPACK_ALIGNMENT: *params = gl->unpackAlignment; break;
    case GL_LIST_BASE: *params = static_cast<GLint>(s.listBase); break;
    case GL_LIST_INDEX: *params = static_cast<GLint>(gl->compilingList); break;
    case GL_LIST_MODE: *params = gl->compilingList != 0 ? static_cast<GLint>(gl->compileMode) : 0; break;
    case GL_MAX_LIST_NESTING: *params = maxListNesting; break;
    case GL_MATRIX_MODE: *params = static_cast<GLint>(gl->matrixMode); break;
    case GL_MODELVIEW_STACK_DEPTH: *params = static_cast<GLint>(gl->modelview.size()); break;
    case GL_PROJECTION_STACK_DEPTH: *params = static_cast<GLint>(gl->projection.size()); break;
    case GL_MAX_MODELVIEW_STACK_DEPTH: *params = maxModelviewDepth; break;
    case GL_MAX_PROJECTION_STACK_DEPTH: *params = maxProjectionDepth; break;
    case GL_ATTRIB_STACK_DEPTH: *params = static_cast<GLint>(gl->attribStack.size()); break;
    case GL_MAX_ATTRIB_STACK_DEPTH: *params = maxAttribDepth; break;
    case GL_SHADE_MODEL: *params = static_cast<GLint>(s.shadeModel); break;
    case GL_DEPTH_FUNC: *params = static_cast<GLint>(s.depthFunc); break;
    case GL_DEPTH_TEST: *params = s.depthTest ? 1 : 0; break;
    case GL_LIGHTING: *params = s.lighting ? 1 : 0; break;
    case GL_LIGHT_MODEL_TWO_SIDE: *params = s.twoSide ? 1 : 0; break;
    case GL_PERSPECTIVE_CORRECTION_HINT: *params = static_cast<GLint>(s.perspectiveHint); break;
    case GL_CURRENT_RASTER_POSITION_VALID: *params = s.rasterValid ? 1 : 0; break;
    case GL_VIEWPORT: std::memcpy(params, s.viewport, sizeof s.viewport); break;
    default: setError(GL_INVALID_ENUM); break;
    }
}

GLenum gl11GetError()
{
    if (gl == nullptr || gl->inBeginEnd)
        return gl == nullptr ? GL_NO_ERROR : GL_INVALID_OPERATION;
    const GLenum error = gl->error;
    gl->error = GL_NO_ERROR;
    return error;
}

// The perspective projection of GLU: a field of view of `fovy` degrees
// upwards, the width `aspect` times the height, multiplied onto the
// current matrix. A degenerate one (no depth, no angle, no width) changes
// nothing.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    const double half = fovy / 2.0 * 3.14159265358979323846 / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(half);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
    const double f = std::cos(half) / sine;
    GLdouble m[16] = {};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(zFar + zNear) / depth;
    m[11] = -1.0;
    m[14] = -2.0 * zNear * zFar / depth;
    gl11MultMatrixd(m);
}

// --- For the platform layer ------------------------------------------------------

Gl11Context* gl11CreateContext()
{
    Gl11Context* context = new Gl11Context();
    resetState(*context);
    return context;
}

void gl11Flush()
{
    if (gl != nullptr)
        drawBatch();
}

bool gl11MakeCurrent(Gl11Context* context, int width, int height)
{
    gl = context;
    // The viewport starts as the whole of the first drawable.
    if (context != nullptr && !context->drawableKnown) {
        context->drawableKnown = true;
        context->state.viewport[2] = width;
        context->state.viewport[3] = height;
    }
    // The objects are made here rather than at the first draw, so that a
    // context that cannot draw is refused before the program draws with it.
    return context == nullptr || makeObjects();
}

void gl11DeleteContext(Gl11Context* context, bool esContextCurrent)
{
    if (context == nullptr)
        return;
    if (esContextCurrent && context->objectsMade) {
        glDeleteProgram(context->program);
        glDeleteBuffers(1, &context->buffer);
        glDeleteVertexArrays(1, &context->vertexArray);
        glDeleteTextures(1, &context->texture);
    }
    for (DisplayList* list : context->lists)
        delete list;
    if (gl == context)
        gl = nullptr;
    delete context;
}

void gl11RoundDepth(Gl11Context* context, int bits)
{
    if (context != nullptr && !context->objectsMade && bits > 0 && bits < 24)
        context->depthBits = bits;
}

void gl11DrawLinesAsTriangles(Gl11Context* context)
{
    if (context != nullptr)
        context->linesAsTriangles = true;
}

void gl11RestoreObjects(Gl11Context* context)
{
    if (context == nullptr)
        return;
    context->objectsMade = false;
    context->program = context->vertexArray = context->buffer = context->texture = 0;
    context->atlasDirty = true;
}

const char* gl11Failure()
{
    return failure.empty() ? nullptr : failure.c_str();
}

void gl11UseShaderSources(const char* vertexSource, const char* fragmentSource)
{
    vertexSourceOverride = vertexSource;
    fragmentSourceOverride = fragmentSource;
}

void gl11Materialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    if (gl == nullptr || params == nullptr)
        return;
    Command c = command(Op::material, static_cast<GLint>(face), static_cast<GLint>(pname));
    std::memcpy(c.f, params, sizeof c.f);
    if (!recorded(c))
        doMaterial(face, pname, params);
}

void gl11LightModelfv(GLenum pname, const GLfloat* params)
{
    if (gl == nullptr || params == nullptr)
        return;
    Command c = command(Op::lightModel, static_cast<GLint>(pname));
    const int count = pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1;
    std::memcpy(c.f, params, static_cast<size_t>(count) * sizeof(GLfloat));
    if (!recorded(c))
        doLightModel(pname, c.f);
}

void gl11LightModeli(GLenum pname, GLint param)
{
    const GLfloat value[4] = {static_cast<GLfloat>(param), 0.0f, 0.0f, 0.0f};
    gl11LightModelfv(pname, value);
}

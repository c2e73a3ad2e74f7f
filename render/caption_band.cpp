#include "render/caption_band.h"

#include "lesson/caption.h"
#include "lesson/controller.h"
#include "platform/gl.h"
#include "render/scene.h"
#include "state/program_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef AMBREL_GL11

void prepareCaptionBand() {}
void drawCaptionBand() {}
void forgetCaptionBand() {}
int captionBandHeight()
{
    return 0;
}
int captionFontPixels()
{
    return 0;
}

#else

namespace {

const int glyphCount = 96;
const int firstGlyph = 32;

// The band's colours. The band is drawn as one picture: its colour
// already weighted by the band's opacity of 0.85, the text over it; the
// frame under the band adds 0.15 of itself (blending one and one minus the
// band's alpha). So its background is about (0.085, 0.085, 0.136) over
// black and (0.235, 0.235, 0.286) over white paper, and the text keeps its
// own colour: white on it has a contrast of about 17:1 over black, 11:1
// over white paper.
const GLfloat bandOpacity = 0.85f;
const GLfloat bandColour[3] = {0.10f * bandOpacity, 0.10f * bandOpacity, 0.16f * bandOpacity};
const GLfloat bandEdgeColour[3] = {0.45f * bandOpacity, 0.45f * bandOpacity, 0.55f * bandOpacity};
const GLfloat titleColour[3] = {1.0f, 0.86f, 0.45f};
const GLfloat sentenceColour[3] = {1.0f, 1.0f, 1.0f};

struct BandFont {
    GLuint base = 0;
    int pixels = 0;
    int advance[glyphCount] = {};
};

// What is kept: the text in the texture and what it was made for.
struct BandText {
    bool kept = false;
    char title[96] = "";
    const char* sentence = nullptr;
    int prompt = -1;
    int width = 0, height = 0;
};

BandFont font;
BandText kept;
GLuint texture = 0;
int textureWidth = 0, textureHeight = 0;
int bandHeight = 0;

// The client area, as the viewport was last set.
void clientSize(int& width, int& height)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
}

int fontPixelsFor(int height)
{
    const int pixels = static_cast<int>(std::lround(height * 16.0 / 480.0));
    return pixels < 12 ? 12 : (pixels > 72 ? 72 : pixels);
}

int roundUpToPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// A window-pixel frame: (0, 0) the lower left corner of the client area.
void beginPixelFrame(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endPixelFrame()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The font's lists and each glyph's advance, measured by drawing it: where
// the raster position has moved to. In the pixel frame.
void buildBandFont(int pixels)
{
    if (font.base != 0)
        glDeleteLists(font.base, glyphCount);
    font = BandFont();
    font.base = glGenLists(glyphCount);
    font.pixels = pixels;
    HFONT made = CreateFontA(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Liberation Sans");
    HGDIOBJ previous = SelectObject(deviceContext, made);
    wglUseFontBitmapsA(deviceContext, firstGlyph, glyphCount, font.base);
    SelectObject(deviceContext, previous);
    DeleteObject(made);
    for (int i = 0; i < glyphCount; ++i) {
        glRasterPos2i(1, 1);
        glCallList(font.base + static_cast<GLuint>(i));
        GLfloat position[4] = {1.0f, 1.0f, 0.0f, 1.0f};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        font.advance[i] = static_cast<int>(std::lround(position[0] - 1.0f));
    }
}

int advanceOf(char c)
{
    const int code = static_cast<unsigned char>(c);
    return code >= firstGlyph && code < firstGlyph + glyphCount ? font.advance[code - firstGlyph] : 0;
}

int wordWidth(const char* word, int length)
{
    int width = 0;
    for (int i = 0; i < length; ++i)
        width += advanceOf(word[i]);
    return width;
}

// One word of the caption, in the colour of its part.
struct Word {
    const char* text;
    int length;
    const GLfloat* colour;
    int line, x;
};

const int maxWords = 128;
const int maxLines = 12;

// The title (and its closing full stop) and the sentence as words laid in
// lines no wider than `width`; returns the number of lines.
int layWords(const char* title, const char* sentence, int width, Word* words, int& count)
{
    static char titleText[100];
    std::snprintf(titleText, sizeof titleText, "%s.", title);
    const char* parts[2] = {titleText, sentence};
    const GLfloat* colours[2] = {titleColour, sentenceColour};
    count = 0;
    int line = 0, x = 0;
    // Each word has a raster position of its own, so a space glyph that
    // does not move the raster position (a display-listed empty bitmap,
    // which Mesa 22 drops: so Wine's glyphs of spaces) still parts words.
    int space = advanceOf(' ');
    if (space <= 0)
        space = (font.pixels * 5 + 9) / 18;
    for (int part = 0; part < 2; ++part) {
        const char* p = parts[part];
        while (*p != '\0' && count < maxWords) {
            while (*p == ' ')
                ++p;
            const char* end = p;
            while (*end != '\0' && *end != ' ')
                ++end;
            if (end == p)
                break;
            const int length = static_cast<int>(end - p);
            const int w = wordWidth(p, length);
            if (x > 0 && x + space + w > width && line + 1 < maxLines) {
                ++line;
                x = 0;
            } else if (x > 0) {
                x += space;
            }
            words[count++] = {p, length, colours[part], line, x};
            x += w;
            p = end;
        }
    }
    return count == 0 ? 0 : line + 1;
}

// Where the prompt's baseline lies above the bottom, in pixels: its raster
// position (-12.5, -14) in the camera's frame, 19 units below the eye's
// axis at a distance of 50, through the projection's 45-degree field.
double promptBaseline(int height)
{
    const double focal = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    return height * (1.0 - focal * 19.0 / 50.0) / 2.0;
}

bool textChanged(const LessonCaption& caption, int width, int height)
{
    return !kept.kept || std::strcmp(kept.title, caption.title) != 0 || kept.sentence != caption.sentence ||
           kept.prompt != stepIndex || kept.width != width || kept.height != height;
}

} // namespace

void prepareCaptionBand()
{
    int width = 0, height = 0;
    clientSize(width, height);
    const LessonCaption caption = currentCaption();
    if (width <= 0 || height <= 0 || !textChanged(caption, width, height))
        return;

    glDisable(GL_DEPTH_TEST);
    beginPixelFrame(width, height);
    const int pixels = fontPixelsFor(height);
    if (font.base == 0 || font.pixels != pixels)
        buildBandFont(pixels);

    // The lines, bottom up from just above the prompt.
    static Word words[maxWords];
    int count = 0;
    const int margin = (pixels * 3 + 2) / 4;
    const int lines = layWords(caption.title, caption.sentence, width - 2 * margin, words, count);
    const int lineHeight = (pixels * 5 + 2) / 4;
    const int promptTop = static_cast<int>(std::lround(promptBaseline(height))) + 22;
    const int lowestBaseline = promptTop + pixels / 2 + pixels / 4;
    bandHeight = lowestBaseline + (lines - 1) * lineHeight + pixels + margin / 2;
    if (bandHeight > height)
        bandHeight = height;

    // The band, its top edge a lighter line, then the text.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, bandHeight);
    glClearColor(bandColour[0], bandColour[1], bandColour[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, bandHeight - 1, width, 1);
    glClearColor(bandEdgeColour[0], bandEdgeColour[1], bandEdgeColour[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    glPushAttrib(GL_LIST_BIT);
    glListBase(font.base - firstGlyph);
    for (int i = 0; i < count; ++i) {
        const Word& word = words[i];
        glColor3fv(word.colour);
        glRasterPos2i(margin + word.x, lowestBaseline + (lines - 1 - word.line) * lineHeight);
        glCallLists(word.length, GL_UNSIGNED_BYTE, word.text);
    }
    glPopAttrib();
    endPixelFrame();

    // The prompt where the frame draws it, over the band.
    glPushMatrix();
    placeCamera();
    drawPrompt();
    glPopMatrix();

    if (texture == 0)
        glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const int neededWidth = roundUpToPowerOfTwo(width);
    const int neededHeight = roundUpToPowerOfTwo(bandHeight);
    if (neededWidth != textureWidth || neededHeight != textureHeight) {
        textureWidth = neededWidth;
        textureHeight = neededHeight;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, bandHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_DEPTH_TEST);

    kept.kept = true;
    std::snprintf(kept.title, sizeof kept.title, "%s", caption.title);
    kept.sentence = caption.sentence;
    kept.prompt = stepIndex;
    kept.width = width;
    kept.height = height;
}

void drawCaptionBand()
{
    if (!kept.kept || texture == 0)
        return;
    const int width = kept.width;
    const int height = kept.height;
    beginPixelFrame(width, height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, bandOpacity);
    const GLfloat s = static_cast<GLfloat>(width) / static_cast<GLfloat>(textureWidth);
    const GLfloat t = static_cast<GLfloat>(bandHeight) / static_cast<GLfloat>(textureHeight);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, 0);
    glTexCoord2f(s, 0.0f);
    glVertex2i(width, 0);
    glTexCoord2f(s, t);
    glVertex2i(width, bandHeight);
    glTexCoord2f(0.0f, t);
    glVertex2i(0, bandHeight);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    endPixelFrame();
}

void forgetCaptionBand()
{
    font = BandFont();
    kept = BandText();
    texture = 0;
    textureWidth = 0;
    textureHeight = 0;
}

int captionBandHeight()
{
    return kept.kept ? bandHeight : 0;
}

int captionFontPixels()
{
    return font.pixels;
}

#endif

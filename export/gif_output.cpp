#include "export/gif_output.h"

#include "image/output_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Indices into the global colour map.
enum : uint8_t { blackIndex = 0, whiteIndex = 1, blueIndex = 2, redIndex = 3, transparentIndex = 4 };

const GifColorType palette[8] = {
    {0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
};

// By the top bit of red, green and blue: the palette colour nearest to
// each corner of the colour cube (only the four exact ones are drawn).
const uint8_t indexOfCorner[8] = {
    blackIndex, // 000
    redIndex,   // r
    blackIndex, // g
    redIndex,   // rg
    blueIndex,  // b
    redIndex,   // rb
    blueIndex,  // gb
    whiteIndex, // rgb
};

int writeFileBytes(GifFileType* gif, const GifByteType* bytes, int size)
{
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(size), static_cast<FILE*>(gif->UserData)));
}

int writeChunkBytes(GifFileType* gif, const GifByteType* bytes, int size)
{
    GifChunk* chunk = static_cast<GifChunk*>(gif->UserData);
    if (!chunk->recording)
        return size;
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(size), chunk->file));
}

std::string gifError(const char* what, int code)
{
    const char* text = GifErrorString(code);
    return std::string(what) + ": " + (text ? text : "giflib error");
}

bool putScreen(GifFileType* gif, int width, int height, Background background)
{
    ColorMapObject* map = GifMakeMapObject(8, palette);
    if (map == nullptr)
        return false;
    EGifSetGifVersion(gif, true);
    const int backgroundIndex = background == Background::white         ? whiteIndex
                                : background == Background::transparent ? transparentIndex
                                                                        : blackIndex;
    const bool ok = EGifPutScreenDesc(gif, width, height, 8, backgroundIndex, map) == GIF_OK;
    GifFreeMapObject(map);
    return ok;
}

void indexPicture(const Picture& picture, std::vector<uint8_t>& indices)
{
    const int w = picture.width;
    const int h = picture.height;
    indices.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // GIF rows run top-down, GL's bottom-up.
        const uint8_t* from = &picture.rgba[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 4];
        uint8_t* to = &indices[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x, from += 4) {
            if (from[3] == 0)
                to[x] = transparentIndex;
            else
                to[x] = indexOfCorner[(from[0] >> 7) | ((from[1] >> 7) << 1) | ((from[2] >> 7) << 2)];
        }
    }
}

struct Rectangle {
    int left, top, width, height;
};

Rectangle changedRectangle(const GifChunk& chunk)
{
    const size_t w = static_cast<size_t>(chunk.width);
    int top = -1, bottom = -1;
    for (int y = 0; y < chunk.height; ++y) {
        if (std::memcmp(&chunk.previous[y * w], &chunk.current[y * w], w) != 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {0, 0, 1, 1}; // unchanged: one pixel, as it was
    int left = chunk.width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = &chunk.previous[y * w];
        const uint8_t* b = &chunk.current[y * w];
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int r = chunk.width - 1;
        while (r > right && a[r] == b[r])
            --r;
        right = std::max(right, r);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

bool beginGifChunk(GifChunk& chunk, FILE* file, int width, int height, Background background, std::string& error)
{
    chunk.file = file;
    chunk.width = width;
    chunk.height = height;
    chunk.background = background;
    chunk.recording = false;
    chunk.havePrevious = false;
    int code = 0;
    chunk.gif = EGifOpen(&chunk, writeChunkBytes, &code);
    if (chunk.gif == nullptr) {
        error = gifError("cannot start a GIF", code);
        return false;
    }
    // The header is the parent's; giflib wants one before any image.
    if (!putScreen(chunk.gif, width, height, background)) {
        error = gifError("cannot start a GIF", chunk.gif->Error);
        return false;
    }
    chunk.recording = true;
    return true;
}

bool addGifFrame(GifChunk& chunk, const Picture& picture, int delay, std::string& error)
{
    indexPicture(picture, chunk.current);
    // A transparent frame cannot be laid over the last one (its background
    // would show the old pixels): each is whole, and cleared after it.
    const bool transparent = chunk.background == Background::transparent;
    const Rectangle area = transparent || !chunk.havePrevious ? Rectangle{0, 0, chunk.width, chunk.height}
                                                              : changedRectangle(chunk);
    GraphicsControlBlock control;
    control.DisposalMode = transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent ? transparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(chunk.gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(chunk.gif, area.left, area.top, area.width, area.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < area.height; ++y) {
        GifPixelType* row = &chunk.current[static_cast<size_t>(area.top + y) * static_cast<size_t>(chunk.width) +
                                           static_cast<size_t>(area.left)];
        ok = EGifPutLine(chunk.gif, row, area.width) == GIF_OK;
    }
    if (!ok || std::ferror(chunk.file)) {
        error = ok ? std::string("cannot write a temporary GIF part: ") + std::strerror(errno)
                   : gifError("cannot encode a GIF frame", chunk.gif->Error);
        return false;
    }
    chunk.previous.swap(chunk.current);
    chunk.havePrevious = true;
    return true;
}

bool endGifChunk(GifChunk& chunk, std::string& error)
{
    // The trailer is the parent's too.
    chunk.recording = false;
    int code = 0;
    const bool closed = EGifCloseFile(chunk.gif, &code) == GIF_OK;
    chunk.gif = nullptr;
    if (std::fflush(chunk.file) != 0 || std::ferror(chunk.file)) {
        error = std::string("cannot write a temporary GIF part: ") + std::strerror(errno);
        return false;
    }
    if (!closed) {
        error = gifError("cannot finish a GIF part", code);
        return false;
    }
    return true;
}

bool writeGifFile(const std::string& path, int width, int height, Background background,
                  const std::vector<FILE*>& chunks, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    int code = 0;
    GifFileType* gif = EGifOpen(out.stream, writeFileBytes, &code);
    bool ok = gif != nullptr && putScreen(gif, width, height, background);
    // Loop for ever (the application extension browsers read).
    static const GifByteType loopName[] = "NETSCAPE2.0";
    static const GifByteType loopForever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, loopName) == GIF_OK && EGifPutExtensionBlock(gif, 3, loopForever) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<char> buffer(1 << 16);
    for (FILE* chunk : chunks) {
        if (!ok)
            break;
        std::rewind(chunk);
        size_t got;
        while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), chunk)) > 0)
            ok = std::fwrite(buffer.data(), 1, got, out.stream) == got;
        ok = ok && !std::ferror(chunk);
    }
    if (gif != nullptr)
        ok = EGifCloseFile(gif, &code) == GIF_OK && ok;
    if (!ok) {
        const int reason = errno;
        abandonOutputFile(out);
        error = path + ": " + (reason != 0 ? std::strerror(reason) : "cannot write the GIF");
        return false;
    }
    return commitOutputFile(out, error);
}

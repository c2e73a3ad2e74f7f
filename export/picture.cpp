#include "export/picture.h"

#include "image/output_file.h"

namespace {

// Most of the paper's outer edges have no outline of their own: on screen
// black shows them, on a white page nothing would. A white pixel of the
// model beside an undrawn one becomes black; text is blue or red and keeps
// its colour, and the picture's border is no edge (the model goes on).
bool onEdge(const uint8_t* rgba, int width, int height, int x, int y, const PaperColour& colour)
{
    const uint8_t* p = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
    const bool coloured = colour.twoSided && p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
    if (!white && !coloured)
        return false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                rgba[(static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx)) * 4 + 3] == 0)
                return true;
        }
    }
    return false;
}

} // namespace

std::string pictureOfSize(int width, int height)
{
    return "a " + std::to_string(width) + "x" + std::to_string(height) + " picture";
}

void finishPicture(const uint8_t* rgba, int width, int height, Background background, bool edge,
                   const PaperColour& colour, Picture& picture)
{
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const uint8_t undrawn = background == Background::white ? 255 : 0;
    const uint8_t undrawnAlpha = background == Background::transparent ? 0 : 255;
    uint8_t* to = picture.rgba.data();
    const uint8_t* from = rgba;
    if (!edge) {
        // Without the edge each pixel stands alone: the quick loop.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
            const bool drawn = from[3] != 0;
            to[0] = drawn ? from[0] : undrawn;
            to[1] = drawn ? from[1] : undrawn;
            to[2] = drawn ? from[2] : undrawn;
            to[3] = drawn ? 255 : undrawnAlpha;
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            if (from[3] == 0) {
                to[0] = to[1] = to[2] = undrawn;
                to[3] = undrawnAlpha;
            } else if (edge && onEdge(rgba, width, height, x, y, colour)) {
                to[0] = to[1] = to[2] = 0;
                to[3] = 255;
            } else {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        }
    }
}

bool writePicturePng(const std::string& path, const Picture& picture, Background background, std::string& error)
{
    if (background == Background::transparent)
        return writePngFile(path, picture.rgba.data(), picture.width, picture.height, 4, true, error);
    const std::vector<unsigned char> rgb = rgbFromRgba(picture.rgba);
    return writePngFile(path, rgb.data(), picture.width, picture.height, 3, true, error);
}

#include "export/picture.h"

#include "platform/headless/output_file.h"

namespace {

bool isWhite(const uint8_t* p)
{
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Most of the paper's outer edges have no outline of their own: on screen
// black shows them, on a white page nothing would. A white pixel of the
// model beside an undrawn one becomes black; text is blue or red and keeps
// its colour, and the picture's border is no edge (the model goes on).
void blackenEdge(Picture& picture)
{
    const int w = picture.width;
    const int h = picture.height;
    std::vector<uint8_t> undrawn(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < undrawn.size(); ++i)
        undrawn[i] = picture.rgba[i * 4 + 3] == 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            uint8_t* p = &picture.rgba[i * 4];
            if (undrawn[i] || !isWhite(p))
                continue;
            bool beside = false;
            for (int dy = -1; dy <= 1 && !beside; ++dy) {
                for (int dx = -1; dx <= 1 && !beside; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                        beside = undrawn[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)];
                }
            }
            if (beside)
                p[0] = p[1] = p[2] = 0;
        }
    }
}

} // namespace

void finishPicture(Picture& picture, Background background, bool edge)
{
    if (edge)
        blackenEdge(picture);
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = &picture.rgba[i * 4];
        if (p[3] != 0) {
            p[3] = 255;
            continue;
        }
        switch (background) {
        case Background::black:
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
            break;
        case Background::white:
            p[0] = p[1] = p[2] = p[3] = 255;
            break;
        case Background::transparent:
            p[0] = p[1] = p[2] = p[3] = 0;
            break;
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

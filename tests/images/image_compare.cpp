/*
 * Converts rendered frames and PNG files to packed 8-bit RGB pixels and measures how two such
 * images differ. Frames and files both end up as an Image, so either can be the actual or the
 * expected side. compareImages yields counts that matches judges against a tolerance, while
 * differenceImage paints the same per-pixel distances as colours. The PNG functions report failure
 * through their return value and the error string.
 */
#include "tests/images/image_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Rows are copied from the highest y down: in a frame 3 high, row y = 2 fills the image's first
// row, which writePng puts at the top.
Image imageFromFrame(const HeadlessImage& frame)
{
    Image image;
    image.width = frame.width;
    image.height = frame.height;
    image.rgb.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3);
    uint8_t* out = image.rgb.data();
    for (int y = frame.height - 1; y >= 0; --y) {
        for (int x = 0; x < frame.width; ++x, out += 3)
            std::memcpy(out, frame.pixel(x, y), 3);
    }
    return image;
}

bool readPng(const std::string& path, Image& image, std::string& error)
{
    png_image file;
    std::memset(&file, 0, sizeof file);
    file.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&file, path.c_str())) {
        error = path + ": " + file.message;
        return false;
    }
    // libpng converts to the format set here, and PNG_IMAGE_SIZE derives the buffer size from it,
    // so it must be set between the header read and the resize.
    file.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(file.width);
    image.height = static_cast<int>(file.height);
    image.rgb.resize(PNG_IMAGE_SIZE(file));
    if (!png_image_finish_read(&file, nullptr, image.rgb.data(), 0, nullptr)) {
        error = path + ": " + file.message;
        png_image_free(&file);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error)
{
    png_image file;
    std::memset(&file, 0, sizeof file);
    file.version = PNG_IMAGE_VERSION;
    file.width = static_cast<png_uint_32>(image.width);
    file.height = static_cast<png_uint_32>(image.height);
    file.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&file, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        error = path + ": " + file.message;
        return false;
    }
    return true;
}

// The largest single-channel difference: (10, 20, 30) against (12, 15, 30) gives 5.
int colourDistance(const uint8_t* a, const uint8_t* b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

ImageDifference compareImages(const Image& actual, const Image& expected, int colourTolerance)
{
    ImageDifference difference;
    // Equal buffer sizes keep the loop's shared index inside both images.
    difference.sameSize = actual.width == expected.width && actual.height == expected.height &&
                          actual.rgb.size() == expected.rgb.size();
    if (!difference.sameSize)
        return difference;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        const int distance = colourDistance(&actual.rgb[i], &expected.rgb[i]);
        difference.largestDistance = std::max(difference.largestDistance, distance);
        // A distance equal to the tolerance does not count as differing.
        difference.differingPixels += distance > colourTolerance;
    }
    return difference;
}

bool matches(const ImageDifference& difference, const ImageTolerance& tolerance)
{
    return difference.sameSize && difference.differingPixels <= tolerance.pixels;
}

Image differenceImage(const Image& actual, const Image& expected, int colourTolerance)
{
    Image out;
    if (actual.width != expected.width || actual.height != expected.height)
        return out;
    out.width = expected.width;
    out.height = expected.height;
    out.rgb.resize(expected.rgb.size());
    for (size_t i = 0; i < expected.rgb.size(); i += 3) {
        const uint8_t* e = &expected.rgb[i];
        const int distance = colourDistance(&actual.rgb[i], e);
        uint8_t* o = &out.rgb[i];
        if (distance > colourTolerance) {
            o[0] = 255, o[1] = 0, o[2] = 0;
        } else if (distance > 0) {
            o[0] = 255, o[1] = 200, o[2] = 0;
        } else {
            // Light enough that red and yellow stand out, dark enough that
            // the paper's outlines still show where a difference lies.
            const int grey = 200 + (e[0] * 3 + e[1] * 6 + e[2]) / 10 * 55 / 255;
            // Greys run from 200 for black to 255 for white; a level of 100 gives 200 + 5500 / 255
            // = 221.
            o[0] = o[1] = o[2] = static_cast<uint8_t>(grey);
        }
    }
    return out;
}

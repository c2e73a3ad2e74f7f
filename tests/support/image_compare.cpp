/*
 * Compares two pictures pixel by pixel and draws where they differ. Pixels from a presented frame
 * or a PNG file land in the same Image layout, so either can stand on either side. The verdict
 * takes two steps: compareImages applies the colour tolerance and counts, then matches applies the
 * pixel limit. matches does not look at tolerance.colour, so the caller has to hand that value to
 * compareImages.
 */
#include "tests/support/image_compare.h"

#include "image/output_file.h"

#include <algorithm>
#include <cstdlib>

Image imageFromFrame(const HeadlessImage& frame)
{
    Image image;
    image.width = frame.width;
    image.height = frame.height;
    image.rgb = rgbFromRgba(frame.rgba);
    return image;
}

bool readPng(const std::string& path, Image& image, std::string& error)
{
    return readPngFile(path, image.rgb, image.width, image.height, 3, true, error);
}

bool writePng(const std::string& path, const Image& image, std::string& error)
{
    return writePngFile(path, image.rgb.data(), image.width, image.height, 3, true, error);
}

int colourDistance(const uint8_t* a, const uint8_t* b)
{
    // The bytes are promoted to int before subtracting, so a negative difference does not wrap.
    // (10, 200, 30) against (12, 190, 30) gives max(2, 10, 0) = 10.
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

ImageDifference compareImages(const Image& actual, const Image& expected, int colourTolerance)
{
    ImageDifference difference;
    difference.sameSize =
        actual.width == expected.width && actual.height == expected.height && actual.rgb.size() == expected.rgb.size();
    // The loop indexes both buffers with one offset, so it needs equal sizes. On this return the
    // counts stay 0, which is why matches tests sameSize too.
    if (!difference.sameSize)
        return difference;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        const int distance = colourDistance(&actual.rgb[i], &expected.rgb[i]);
        difference.largestDistance = std::max(difference.largestDistance, distance);
        // Adds 0 or 1; a distance equal to the tolerance does not count.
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
        // The same test as in compareImages, so with equal tolerances the red pixels number
        // differingPixels.
        if (distance > colourTolerance) {
            o[0] = 255, o[1] = 0, o[2] = 0;
        } else if (distance > 0) {
            o[0] = 255, o[1] = 200, o[2] = 0;
        } else {
            // Light enough that red and yellow stand out, dark enough that
            // the paper's outlines still show where a difference lies.
            const int grey = 200 + (e[0] * 3 + e[1] * 6 + e[2]) / 10 * 55 / 255;
            // Stays within a byte: black gives 200, white 255, and pure green 200 + 153 * 55 / 255
            // = 233.
            o[0] = o[1] = o[2] = static_cast<uint8_t>(grey);
        }
    }
    return out;
}

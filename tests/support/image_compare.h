// Pictures as RGB pixels, PNG files, and a comparison that tolerates small
// colour differences and a few stray pixels.
#pragma once

#include "platform/headless/headless.h"

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // bottom row first, as GL reads it back; 3 bytes a pixel
};

// A presented frame (RGBA) as the window shows it.
Image imageFromFrame(const HeadlessImage& frame);

// False with `error` set when the file cannot be read or written.
bool readPng(const std::string& path, Image& image, std::string& error);
bool writePng(const std::string& path, const Image& image, std::string& error);

// How far apart two colours are: the largest difference of one channel,
// 0 (same) to 255 (black against white).
int colourDistance(const uint8_t* a, const uint8_t* b);

struct ImageTolerance {
    int colour; // a pixel differs when its colour distance is above this
    int pixels; // the images match while at most this many pixels differ
};

struct ImageDifference {
    bool sameSize = false;
    int differingPixels = 0; // pixels farther apart than the colour tolerance
    int largestDistance = 0; // over all pixels
};

ImageDifference compareImages(const Image& actual, const Image& expected, int colourTolerance);
bool matches(const ImageDifference& difference, const ImageTolerance& tolerance);

// Where the images differ: the expected picture faded to light grey, with
// each differing pixel red and each pixel that differs within the colour
// tolerance yellow. Images of unequal size give an empty image.
Image differenceImage(const Image& actual, const Image& expected, int colourTolerance);

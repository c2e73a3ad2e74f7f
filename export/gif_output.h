// Animated GIF through giflib, in runs: each rendering process encodes its
// run of frames into a chunk file of its own (image blocks only), and the
// parent writes the header and then the chunks in order. A frame after the
// first of a chunk stores only the rectangle that changed.
//
// The palette is exact: black, white, the help lines' blue and the
// prompt's red are all the program draws, so nothing is dithered.
#pragma once

#include "export/picture.h"

#include <cstdio>
#include <string>
#include <vector>

struct GifFileType;

struct GifChunk {
    GifFileType* gif = nullptr;
    FILE* file = nullptr;
    bool recording = false;       // bytes from giflib go to the chunk
    Background background = Background::black;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> previous; // palette indices of the last frame, top row first
    std::vector<uint8_t> current;
    bool havePrevious = false;
};

bool beginGifChunk(GifChunk& chunk, FILE* file, int width, int height, Background background, std::string& error);
// `picture` finished; `delay` in hundredths of a second.
bool addGifFrame(GifChunk& chunk, const Picture& picture, int delay, std::string& error);
bool endGifChunk(GifChunk& chunk, std::string& error);

// The GIF at `path` (written beside it and renamed when complete): the
// header, a loop forever, the chunks in order, the trailer.
bool writeGifFile(const std::string& path, int width, int height, Background background,
                  const std::vector<FILE*>& chunks, std::string& error);

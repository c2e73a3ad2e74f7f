// Files that the off-screen tools write: each is written to a temporary
// file beside its target and renamed over it only once it is complete, so
// a run that fails or ends early leaves an existing file as it was and no
// half-written one. Plain C++ and libpng; no GL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct OutputSink;

struct OutputFile {
    std::string path;     // the target
    std::string tempPath; // the file being written, in the target's folder
    FILE* stream = nullptr;
    std::string target;   // what the rename replaces: `path`, or where its link points
    int descriptor = -1;  // of the temporary file, under `stream`
    OutputSink* sink = nullptr; // keeps the reason of the first failed write
};

// Opens a temporary file beside `path` (same folder, so the rename is
// atomic). Refuses a directory, FIFO, device or other non-regular existing
// target, and a missing folder; `error` then gets a one-line reason that
// names the path. A symbolic link is followed: its target is replaced.
bool openOutputFile(OutputFile& file, const std::string& path, std::string& error);
// Flushes, fsyncs, closes and renames over the target. On any failure (a
// full disk, a write error) removes the temporary file, leaves an existing
// target untouched, and says why.
bool commitOutputFile(OutputFile& file, std::string& error);
// Closes and removes the temporary file; the target is not touched.
void abandonOutputFile(OutputFile& file);

// On SIGINT, SIGTERM, SIGHUP or SIGPIPE, remove the temporary file of the
// output being written (if any) and then die of the signal as before, so
// that an interrupted run leaves nothing behind.
void removeOutputFilesOnSignals();

// One PNG of 8-bit RGBA (channels 4) or RGB (channels 3) pixels, rows
// packed. `bottomUp`: the first row in memory is the picture's bottom row,
// as glReadPixels gives it. Written through OutputFile.
bool writePngFile(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                  bool bottomUp, std::string& error);
// Any PNG, as 8-bit RGBA, top row first.
bool readPngFile(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height,
                 std::string& error);
// Any PNG as 8-bit RGBA (channels 4) or RGB (channels 3), bottom row first
// when `bottomUp`.
bool readPngFile(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int channels,
                 bool bottomUp, std::string& error);

// The RGB of packed RGBA pixels, in the same row order: what a window shows
// of a frame read back from GL, whose alpha is whatever was cleared.
std::vector<unsigned char> rgbFromRgba(const std::vector<unsigned char>& rgba);

// Files that the off-screen tools write: each is written to a temporary
// file in its target's folder and put in place only once it is complete,
// so a run that fails or ends early leaves an existing file as it was and
// no half-written one. On Linux the temporary file has no name until then
// (O_TMPFILE), so a process killed at any point leaves nothing; where the
// file system cannot do that it is a named file beside the target, which
// a signal handler or the watcher below removes. Plain C++ and libpng; no
// GL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct OutputSink;

struct OutputFile {
    std::string path;     // the target
    std::string tempPath; // the file being written, in the target's folder
                          // (empty while it has no name)
    FILE* stream = nullptr;
    std::string target;         // what the rename replaces: `path`, or where its link points
    int descriptor = -1;        // of the temporary file, under `stream`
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
// The errno of the first write to `file` that failed, 0 while none has:
// the reason to give for a writer (such as cairo's) that keeps only that
// its write failed.
int outputWriteError(const OutputFile& file);
// Closes and removes the temporary file; the target is not touched.
void abandonOutputFile(OutputFile& file);

// On SIGINT, SIGTERM, SIGHUP or SIGPIPE, remove the temporary file of the
// output being written (if any) and then die of the signal as before, so
// that an interrupted run leaves nothing behind.
void removeOutputFilesOnSignals();

// `watcher` is told the path of each named temporary file as it is made,
// and null once it is gone or in place: a parent can then remove what a
// child killed by SIGKILL left. It is called with no allocation.
void watchTemporaryFiles(void (*watcher)(const char* path));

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

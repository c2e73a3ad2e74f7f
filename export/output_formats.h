// The files ambrel-export writes, one row a format: its extension, the
// verbs that write it and its writer. A still is written whole by one
// process; an animation is encoded in chunks, one per rendering process
// (each worker feeds its run of frames to the chunk encoder), which the
// parent joins into the file. The command line checks an output's
// extension against this table, and the exports find their writer here.
#pragma once

#include "export/picture.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Which verbs write a format (and, in command_line.cpp, take an option).
enum : unsigned {
    forSheet = 1,
    forAnimation = 2,
    forStill = 4,
    forFrames = 8,
    forCaptions = 16,
};

// What one run of an animation hands to the next, in memory the rendering
// processes share: the format's state after the run's last frame (`data`,
// the format's own), once `ready` is set.
struct AnimationSeam {
    std::atomic<int> ready;
    int data[8];
};

// What a format's coder keeps of one run between its calls: its own, made
// by the coder at the run's first call and gone with the run's end.
struct AnimationCoderState {
    virtual ~AnimationCoderState() = default;
};

// One rendering process's run of an animation: its frames encoded into
// `file` (made by the parent, named `path` in errors), each frame coded
// against what a viewer shows before it.
struct AnimationChunk {
    FILE* file = nullptr;
    std::string path;
    int width = 0;
    int height = 0;
    Background background = Background::black;
    PaperColour colour;                  // the paper's coloured side, if it has one
    AnimationSeam* seamBefore = nullptr; // from the run before (none for the first)
    AnimationSeam* seamAfter = nullptr;  // to the run after (none for the last)
    std::unique_ptr<AnimationCoderState> coder;
};

// With `following`, the frame after a run (if any) is handed to the
// run's endChunk.
struct AnimationRuns {
    bool following;
};

struct AnimationCodec {
    AnimationRuns (*runs)(Background background);
    // The frame shown before the run (the tick before its first), so the
    // run's first frame is coded as a change like every other: the file is
    // the same whatever the number of processes.
    void (*prime)(AnimationChunk& chunk, const Picture& picture);
    // `picture` finished; `delay` in hundredths of a second.
    bool (*addFrame)(AnimationChunk& chunk, const Picture& picture, int delay, std::string& error);
    // The run's end: `following` is the frame after it where the runs ask
    // for it, null after the animation's last frame or where they do not.
    bool (*endChunk)(AnimationChunk& chunk, const Picture* following, std::string& error);
    // The whole file at `path` (written beside it, renamed when complete):
    // the format's header, the chunks in order, its trailer.
    bool (*join)(const std::string& path, int width, int height, Background background,
                 const std::vector<AnimationChunk>& chunks, std::string& error);
};

struct OutputFormat {
    const char* extension; // with the dot, matched without regard to case
    unsigned verbs;
    // One picture (null where none): a still, a frame of `frames`.
    bool (*writePicture)(const std::string& path, const Picture& picture, Background background, std::string& error);
    const AnimationCodec* animation; // null where it is no animation
    // The sheet, a page, has writers of its own in sheet_writers.cpp (cairo's
    // surfaces), chosen by this extension.
};

// Whether `path` is a name followed by `extension` (with the dot, matched
// without regard to case).
bool hasExtension(const std::string& path, const char* extension);

// The format of `path` by its extension, or null.
const OutputFormat* outputFormatOf(const std::string& path);

// "FILE.pdf or FILE.png": the names `verb` (one bit) can write, for errors.
std::string fileNamesFor(unsigned verb);

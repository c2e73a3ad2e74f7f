// What ambrel-export is asked to picture: a pose of the lesson (a step and a
// tick of its timeline), seen from a view, framed and finished in a chosen
// way. Plain data and pixel work; no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lesson's clock: a tick is one rendered frame, and a display refreshes
// 60 times a second, so a step of 181 ticks plays for 181 / 60 s.
const int ticksPerSecond = 60;

// The largest picture side, as the program's frame could be read back.
const int largestPictureSide = 8192;

struct Shot {
    int step; // 0 (the flat sheet) to 9
    int tick; // 0 (the step's start) to the step's last tick
};

// window: the program's own frame at the picture's size, as its window
//         would show it (the only framing with the help text).
// pose:   the model of this pose enlarged to fill the picture.
// lesson: one scale and centre for every step: the box that holds all the
//         lesson's end poses fills the picture, so the paper stays the same
//         size from picture to picture (as on the sheet).
// run:    one scale and centre for a run of steps: the box that holds
//         every pose they pass through fills the picture, so an animation
//         neither zooms nor cuts off a flap that swings out.
// sheet:  one scale and centre for the sheet's panels: the box that holds
//         the pose each phase of the lesson starts from fills the picture.
enum class Framing { window, pose, lesson, run, sheet };

// black: as on screen. white: a white page, the paper's edge drawn black so
// that white paper stands out. transparent: the same edge, nothing behind.
enum class Background { black, white, transparent };

// Folding paper is coloured on one side. `twoSided`: the side outside the
// finished crane is drawn in (r, g, b) and the other white; otherwise both
// are white, as the program draws them.
struct PaperColour {
    bool twoSided = false;
    uint8_t r = 255, g = 255, b = 255;
};

// The sheet's coloured side unless --color says otherwise: a light grey
// that any printer prints.
const PaperColour sheetPaperColour = {true, 208, 208, 208};

struct Look {
    int width = 640;
    int height = 480;
    Framing framing = Framing::window;
    bool text = true; // help lines and step prompt, as on screen
    Background background = Background::black;
    bool edge = false; // the paper's outer edge in black
    int yaw = 0;       // degrees, as the Left arrow turns it
    int pitch = 0;     // degrees, as the Up arrow turns it
    int firstStep = 1; // the run, for Framing::run
    int lastStep = 9;
    PaperColour colour;
    bool caption = false; // a caption bar at the bottom: the step and what it does
};

// 8-bit RGBA, bottom row first (as GL reads it back).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// "a 640x480 picture", for errors.
std::string pictureOfSize(int width, int height);

// The finished picture of a frame read back from GL (`rgba`, bottom row
// first, alpha 0 where nothing was drawn and 255 on the paper and the
// text): the paper's edge blackened if asked, the background filled in.
// The result's alpha is 255 except on a transparent background. The edge
// is found on white paper and on paper of `colour`.
void finishPicture(const uint8_t* rgba, int width, int height, Background background, bool edge,
                   const PaperColour& colour, Picture& picture);

// The pixels of the finished picture as a PNG wants them: RGB for an
// opaque background, RGBA for a transparent one.
bool writePicturePng(const std::string& path, const Picture& picture, Background background, std::string& error);

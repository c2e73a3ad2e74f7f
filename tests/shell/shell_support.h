// What the shell tests share: the program's start state, a run of WinMain
// on the headless backend, the call trace as text, and pixel masks.
#pragma once

#include "platform/headless/headless.h"
#include "platform/internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The program's globals back to their start values.
void resetProgram();
// Platform and program back to the start; the trace is on and empty.
void resetAll();

// Starts from the start state, and tears down whatever the test left, so
// that a leak check sees only what the program itself loses.
class ShellTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// WinMain as the start-up code calls it. A run stopped by the frame limit
// fails the test.
int runProgram();

// The traced calls from `from` on.
std::vector<std::string> tracedCalls(int from = 0);
// How many traced calls start with `prefix`, e.g. "CreateWindowExA(".
int countCalls(const std::string& prefix);
// Index of the first traced call at or after `from` that starts with
// `prefix`, or -1.
int findCall(const std::string& prefix, int from = 0);

// Window styles of the two screen modes, as CreateWindowExA gets them.
const DWORD windowedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
const DWORD fullscreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// A display that offers the program's 640 x 480 at 16 bits.
void offerProgramMode();

struct Rgb {
    uint8_t r, g, b;
};
const Rgb blue = {0, 0, 255};
const Rgb red = {255, 0, 0};
const Rgb white = {255, 255, 255};

// The pixels of exactly this colour.
std::vector<bool> colourMask(const HeadlessImage& image, Rgb colour);
int countColour(const HeadlessImage& image, Rgb colour);
// A frame presented without being drawn.
bool isUndrawn(const HeadlessImage& image);

// The program's shared state: the globals that the window procedure, the
// render window and the frame loop keep, and that the layers below read.
// Declared here, below app/, render/ and lesson/, so that any of them can
// see the state without reaching up into the shell; each global has its
// one definition in program_state.cpp.
#pragma once

#include "platform/win32.h"

#include <cstdint>

// Keyboard and window state, kept by the window procedure.
extern bool keyDown[256]; // by virtual-key code, as the frames see it: true from key-down to
                          // key-up (to the end of the next frame for a key that goes up before
                          // any frame saw it; from a later frame for a press that waits, below)
extern bool active;       // false while the window is minimized

// What the keys did since the last frame, for the frame to see, kept by the
// window procedure and cleared by the frame loop after each frame.
extern uint8_t keyPresses[256]; // key-down messages (auto-repeats too), up to 255
extern uint8_t keyTaps[256];    // keyTapNone, keyTapPressed, keyTapReleased or keyTapEnded
const uint8_t keyTapNone = 0;
const uint8_t keyTapPressed = 1;  // went down since the last frame
const uint8_t keyTapReleased = 2; // went down and up again: keyDown stays true for one frame
const uint8_t keyTapEnded = 3;    // the last frame saw it held, and it is up for the next one

// Every press is seen by a frame, after a frame that saw the key up, so
// that a latch sees each one: a press that comes before the next frame
// could show it waits, and is shown on a later frame.
extern bool keyHeld[256];       // true from a key's key-down message to its key-up (or the loss of
                                // the keyboard focus), as the keyboard has it
extern uint8_t keyWaiting[256]; // presses still to be shown, one every second frame, up to 255

// Turning by dragging with the left mouse button, kept by the window
// procedure; the controller turns the moves into degrees.
extern bool dragging;                // the left button went down on the window and is held
extern int32_t dragX, dragY;         // the pointer's last client position in the drag
extern int32_t dragMoveX, dragMoveY; // pixels moved and not yet turned into degrees

// The render window and its GL context, null while absent.
extern HINSTANCE moduleHandle;
extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderingContext;
extern bool fullscreen; // the screen mode of the current (or next) window

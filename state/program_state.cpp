/*
 * Defines the shared globals with their starting values: no key down, no drag, no window or
 * context, and fullscreen set.
 */
#include "state/program_state.h"

bool keyDown[256] = {};
bool active = true;
uint8_t keyPresses[256] = {};
uint8_t keyTaps[256] = {};
bool keyHeld[256] = {};
uint8_t keyWaiting[256] = {};

bool dragging = false;
int32_t dragX = 0;
int32_t dragY = 0;
int32_t dragMoveX = 0;
int32_t dragMoveY = 0;

HINSTANCE moduleHandle = nullptr;
HWND windowHandle = nullptr;
HDC deviceContext = nullptr;
HGLRC renderingContext = nullptr;
bool fullscreen = true;

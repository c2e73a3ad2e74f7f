// Entry point and the frame loop: handle every waiting window message, and
// render one frame whenever the queue is empty.
#include "app/frame_pacing.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "app/window_proc.h"
#include "lesson/controller.h"
#include "render/scene.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char windowTitle[] = "Ambrel";
const int windowWidth = 640;
const int windowHeight = 480;
const int windowBits = 16;

// A window that cannot be built ends the program with this code; the
// reason has already been shown in a message box.
const int setupFailedExitCode = 1;
// An option that cannot be used ends the program before anything is shown.
const int badOptionExitCode = 2;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    StartOptions options;
    std::string optionError;
    if (!readStartOptions(commandLine, options, optionError)) {
        std::fprintf(stderr, "ambrel: %s\n", optionError.c_str());
        return badOptionExitCode;
    }
    startSettings(options);

    MSG message;
    std::memset(&message, 0, sizeof message);
    bool done = false;

    if (MessageBoxA(nullptr, "Would You Like To Run In Fullscreen Mode?", "Start FullScreen?",
                    MB_YESNO | MB_ICONQUESTION) == IDNO)
        fullscreen = false;

    if (!createRenderWindow(windowTitle, windowWidth, windowHeight, windowBits, fullscreen))
        return setupFailedExitCode;

    while (!done) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                done = true;
            } else {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            continue;
        }

        if ((active && !drawScene()) || keyDown[VK_ESCAPE]) {
            done = true;
        } else {
#ifdef _WIN32
            // Windows' own swap keeps no schedule of ours (our layer's does).
            waitForFrameSlot();
#endif
            SwapBuffers(deviceContext);
            updateFrame();
            rememberSettings();
        }

        if (keyDown[VK_F1]) {
            keyDown[VK_F1] = false;
            destroyRenderWindow();
            fullscreen = !fullscreen;
            if (!createRenderWindow(windowTitle, windowWidth, windowHeight, windowBits, fullscreen))
                return setupFailedExitCode;
        }

        // A key tapped between two frames was held for this one.
        settleKeys();
    }

    destroyRenderWindow();
    // Esc ends with success; after WM_QUIT this is its code (always 0 here).
    if (message.message != WM_QUIT)
        return 0;
    return static_cast<int>(message.wParam);
}

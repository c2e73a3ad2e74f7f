/*
 * Builds the program's window in one call and takes it apart in another, sharing the handles and
 * the fullscreen flag with the frame loop through program state. Creation runs in a fixed order:
 * window class, display mode, window, device context, pixel format, rendering context, then the
 * first GL setup. Teardown goes through the display mode and then the handles in reverse, and
 * creation failures from the window onwards use it too. The frame loop switches between window and
 * fullscreen by destroying everything, flipping the flag and creating again.
 */
#include "app/render_window.h"

#include "app/window_proc.h"
#include "render/caption_band.h"
#include "render/gl_state.h"
#include "render/text.h"

#include <cstring>

// Both ChoosePixelFormat and SetPixelFormat read this one descriptor. Double buffering is asked
// for because the frame loop shows each frame with SwapBuffers.
PIXELFORMATDESCRIPTOR pixelFormatDescriptor = {
    40,                                                         // nSize
    1,                                                          // nVersion
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, // dwFlags
    PFD_TYPE_RGBA,                                              // iPixelType
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0, // filled on the first creation
};

namespace {

// Registering, creating and unregistering must all use this same name.
const char windowClassName[] = "OpenGL";
bool descriptorFilled = false;

// The box has no owner window, so it can be shown before the window exists or after it is gone. It
// blocks until it is dismissed.
void showCreationError(const char* text)
{
    MessageBoxA(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

void showShutdownError(const char* text)
{
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

// Failures after the window exists: tear down first, so that the desktop
// mode is back before the box is shown.
bool failCreation(const char* text)
{
    // Teardown skips handles that are still null, so this works from whichever stage failed.
    destroyRenderWindow();
    showCreationError(text);
    return false;
}

// The colour depth is taken from the first call and kept for the whole run.
void fillDescriptor(int bits)
{
    if (descriptorFilled)
        return;
    descriptorFilled = true;
    // The descriptor holds the depth in one byte, so bits has to stay below 256; the frame loop
    // passes 16.
    pixelFormatDescriptor.cColorBits = static_cast<BYTE>(bits);
    pixelFormatDescriptor.cRedBits = 0;
    pixelFormatDescriptor.cRedShift = 0;
    pixelFormatDescriptor.cGreenBits = 0;
    pixelFormatDescriptor.cGreenShift = 0;
    pixelFormatDescriptor.cBlueBits = 0;
    pixelFormatDescriptor.cBlueShift = 0;
    pixelFormatDescriptor.cAlphaBits = 0;
    pixelFormatDescriptor.cAlphaShift = 0;
    pixelFormatDescriptor.cAccumBits = 0;
    pixelFormatDescriptor.cAccumRedBits = 0;
    pixelFormatDescriptor.cAccumGreenBits = 0;
    pixelFormatDescriptor.cAccumBlueBits = 0;
    pixelFormatDescriptor.cAccumAlphaBits = 0;
    pixelFormatDescriptor.cDepthBits = 16;
    pixelFormatDescriptor.cStencilBits = 0;
    pixelFormatDescriptor.cAuxBuffers = 0;
    pixelFormatDescriptor.iLayerType = PFD_MAIN_PLANE;
    pixelFormatDescriptor.bReserved = 0;
    pixelFormatDescriptor.dwLayerMask = 0;
    pixelFormatDescriptor.dwVisibleMask = 0;
    pixelFormatDescriptor.dwDamageMask = 0;
}

} // namespace

// On false the reason has already been shown, so the caller only has to exit. On true the global
// fullscreen flag may still differ from fullscreenMode, because the user can accept windowed mode
// instead. An earlier window must be destroyed first: its class would still be registered, and
// registering the name again fails.
bool createRenderWindow(const char* title, int width, int height, int bits, bool fullscreenMode)
{
    RECT windowRect;
    windowRect.left = 0;
    windowRect.top = 0;
    windowRect.right = width;
    windowRect.bottom = height;
    // Teardown reads this global to decide whether to restore the desktop mode, so it is set
    // before anything can fail.
    fullscreen = fullscreenMode;

    moduleHandle = GetModuleHandleA(nullptr);

    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    // CS_OWNDC gives the window a device context of its own for its whole life, which suits a GL
    // context bound to it. The two redraw flags repaint the whole client area when its size
    // changes.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = moduleHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // With no background brush Windows does not erase the client area before GL draws, which would
    // flicker.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowClassName;
    if (RegisterClassA(&windowClass) == 0) {
        showCreationError("Failed To Register The Window Class.");
        return false;
    }

    if (fullscreen) {
        DEVMODEA screenSettings;
        std::memset(&screenSettings, 0, sizeof screenSettings);
        screenSettings.dmSize = 148;
        screenSettings.dmPelsWidth = static_cast<DWORD>(width);
        screenSettings.dmPelsHeight = static_cast<DWORD>(height);
        screenSettings.dmBitsPerPel = static_cast<DWORD>(bits);
        // Only the members flagged here count, so the refresh rate is left to the system.
        // CDS_FULLSCREEN below makes the change a temporary one.
        screenSettings.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (ChangeDisplaySettingsA(&screenSettings, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            // "Rrquested" is the program's own wording, kept letter for
            // letter (scripts and tests look for this exact text).
            if (MessageBoxA(
                    nullptr,
                    "The Rrquested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                    "Ambrel", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
                // Carries on with the windowed styles below, and keeps teardown from restoring a
                // mode that was never changed.
                fullscreen = false;
            } else {
                MessageBoxA(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
                return false;
            }
        }
    }

    DWORD exStyle;
    DWORD style;
    if (fullscreen) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        ShowCursor(TRUE); // the pointer stays visible in fullscreen too
    } else {
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    }

    // Grows the rectangle so that the client area, not the outer frame, is width by height. With a
    // frame 8 wide at each side, 0 to 640 becomes -8 to 648, which is why the outer width is taken
    // as right minus left, 656.
    AdjustWindowRectEx(&windowRect, style, FALSE, exStyle);

    // OpenGL windows need the two clip styles. Windows calls windowProc during this call, before
    // windowHandle has its new value.
    windowHandle = CreateWindowExA(exStyle, windowClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                   windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, nullptr,
                                   nullptr, moduleHandle, nullptr);
    if (windowHandle == nullptr)
        return failCreation("Window Creation Error.");

    fillDescriptor(bits);

    deviceContext = GetDC(windowHandle);
    // "Can'g" is the program's own wording, kept letter for letter.
    if (deviceContext == nullptr)
        return failCreation("Can'g Create A GL Device Context.");

    // This returns the closest format the device offers, which need not match the descriptor
    // exactly.
    int pixelFormat = ChoosePixelFormat(deviceContext, &pixelFormatDescriptor);
    if (pixelFormat == 0)
        return failCreation("Can't Find A Suitable PixelFormat.");

    // A window's pixel format can be set only once, and it must be set before a rendering context
    // is created for its device context.
    if (!SetPixelFormat(deviceContext, pixelFormat, &pixelFormatDescriptor))
        return failCreation("Can't Set The PixelFormat.");

    renderingContext = wglCreateContext(deviceContext);
    if (renderingContext == nullptr)
        return failCreation("Can't Create A GL Rendering Context.");

    // GL calls act on the current context, so this has to come before the GL setup that follows.
    if (!wglMakeCurrent(deviceContext, renderingContext))
        return failCreation("Can't Activate The GL Rendering Context.");

    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
    resizeScene(width, height);

    if (!initRendering())
        return failCreation("Initialization Failed.");

    return true;
}

// Each handle is checked and then set to null, so a half-built window can be torn down as well. A
// failing step shows a message and the rest still runs. The fullscreen flag keeps its value, which
// lets the caller flip it for the next creation.
void destroyRenderWindow()
{
    if (fullscreen) {
        // A null mode with no flags returns to the desktop mode stored in the registry.
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }

    if (renderingContext != nullptr) {
        // The context is released from this thread before it is deleted.
        if (!wglMakeCurrent(nullptr, nullptr))
            showShutdownError("Release of DC And RC Failed.");
        if (!wglDeleteContext(renderingContext))
            showShutdownError("Release Rendering Context Failed.");
        renderingContext = nullptr;
    }

    if (deviceContext != nullptr) {
        // ReleaseDC needs the window handle, so it comes before DestroyWindow.
        if (ReleaseDC(windowHandle, deviceContext) == 0)
            showShutdownError("Release DEVICE Context Failed.");
        deviceContext = nullptr;
    }

    if (windowHandle != nullptr) {
        if (!DestroyWindow(windowHandle))
            showShutdownError("Could Not Release hWnd.");
        windowHandle = nullptr;
    }

    // A class can be unregistered only once its windows are gone, and the next creation registers
    // the same name again.
    if (!UnregisterClassA(windowClassName, moduleHandle)) {
        showShutdownError("Could Not Unregister Class.");
        moduleHandle = nullptr;
    }

    // The glyph lists went with the deleted context; no context is current.
    freeFont();
    forgetCaptionBand();
}

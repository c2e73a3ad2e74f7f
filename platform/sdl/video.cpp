// SDL's video and its connection to the X server, started once a run.
//
// Windows, message boxes and the choice of an OpenGL visual all need the
// video started first, and the X-level work (visuals, the fullscreen state)
// needs SDL's own X connection: both live here, below everything else in
// the backend, so that the files above call down to it and never sideways.
#include "platform/sdl/sdl_backend.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Video { notTried, started, failed };
Video video = Video::notTried;

// Why video could not start, for each window that therefore cannot be made.
char failure[512] = "";

// SDL's X connection: asked for once.
Display* x11Connection = nullptr;
bool x11Asked = false;

bool shownOnADisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

// --- Whether the X server answers ------------------------------------------

// How long an X server may take to answer a new connection. One that
// accepts it and never answers (a hung or overloaded server, a dead SSH
// tunnel, a socket nobody serves) would keep XOpenDisplay, and with it
// SDL_Init, waiting for ever.
const int answerSeconds = 5;

int answerPipe[2] = {-1, -1};

// On a thread of its own, which may stay stuck in XOpenDisplay: the answer
// (1: the server answered, 0: no server there) goes through the pipe.
void* openAndClose(void*)
{
    Display* display = XOpenDisplay(nullptr);
    char answered = display != nullptr ? 1 : 0;
    if (display != nullptr)
        XCloseDisplay(display);
    ssize_t written;
    do
        written = write(answerPipe[1], &answered, 1);
    while (written < 0 && errno == EINTR);
    return nullptr;
}

bool usesX11()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    return (driver == nullptr || *driver == '\0' || SDL_strcasecmp(driver, "x11") == 0) && display != nullptr &&
           *display != '\0';
}

// Ends the program, with one line, when the X server of DISPLAY accepts
// connections but does not answer within answerSeconds. Meanwhile SIGTERM
// and SIGINT end it as they do while a box is open (and SIGHUP by its
// default action); SDL takes them over only once the server has answered.
// No server at all, or a refusal, is SDL_Init's to report.
void requireAnsweringServer()
{
    if (!usesX11() || pipe(answerPipe) != 0)
        return;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, openAndClose, nullptr) != 0) {
        close(answerPipe[0]);
        close(answerPipe[1]);
        return;
    }
    SavedSignalHandlers saved;
    catchEndingSignals(&saved);
    pollfd answer = {answerPipe[0], POLLIN, 0};
    int ready;
    do
        ready = poll(&answer, 1, answerSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    restoreEndingSignals(saved);
    if (ready == 0) {
        platformError("the X server of display %s did not answer within %d s (hung, overloaded, or not served)",
                      std::getenv("DISPLAY"), answerSeconds);
        _exit(1);
    }
    pthread_join(thread, nullptr);
    close(answerPipe[0]);
    close(answerPipe[1]);
}

} // namespace

// --- The signals that end the program while it waits ---------------------------

namespace {

const int endingSignals[] = {SIGTERM, SIGINT};

void endLikeTheCloseBox(int)
{
    _exit(0);
}

} // namespace

void catchEndingSignals(SavedSignalHandlers* saved)
{
    for (int i = 0; i < 2; ++i) {
        saved->replaced[i] = false;
        if (sigaction(endingSignals[i], nullptr, &saved->handlers[i]) != 0 || saved->handlers[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction ending = {};
        ending.sa_handler = endLikeTheCloseBox;
        sigemptyset(&ending.sa_mask);
        saved->replaced[i] = sigaction(endingSignals[i], &ending, nullptr) == 0;
    }
}

void restoreEndingSignals(const SavedSignalHandlers& saved)
{
    for (int i = 0; i < 2; ++i) {
        if (saved.replaced[i])
            sigaction(endingSignals[i], &saved.handlers[i], nullptr);
    }
}

// --- The X server lost ----------------------------------------------------------------

namespace {

pid_t programProcess = 0;

// Xlib calls this when a connection to the X server breaks (the server
// ended, or the connection to it), and ends the process if it returns. The
// program says so in one line; a box's process, which shares the handler,
// ends without a word: the program that waits for its answer says it.
int displayLost(Display* display)
{
    if (getpid() == programProcess)
        platformError("lost the X server of display %s (it ended, or the connection to it broke)",
                      display != nullptr ? DisplayString(display) : "");
    _exit(1);
}

} // namespace

void watchForLostDisplay()
{
    if (programProcess == 0)
        programProcess = getpid();
    XSetIOErrorHandler(displayLost);
}

void requireDisplayStillThere()
{
    Display* display = sdlX11Display();
    if (display != nullptr)
        XSync(display, False);
}

// --- SDL's video -------------------------------------------------------------------

bool startVideo()
{
    if (video == Video::notTried) {
        requireAnsweringServer();
        // Windows ends nothing by itself when the last window closes, and a
        // fullscreen window stays up when another program takes the focus.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        watchForLostDisplay();
        video = SDL_Init(SDL_INIT_VIDEO) == 0 ? Video::started : Video::failed;
        // After SDL's start too, in case it put a handler of its own.
        watchForLostDisplay();
        if (video == Video::failed)
            std::snprintf(failure, sizeof failure, "%s", SDL_GetError());
        // With no display SDL falls back on drivers that show nothing; a
        // window nobody can see or close is no window, unless asked for.
        if (video == Video::started && !shownOnADisplay()) {
            std::snprintf(failure, sizeof failure, "no display (SDL found only its \"%s\" video driver)",
                          SDL_GetCurrentVideoDriver());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            video = Video::failed;
        }
    }
    return video == Video::started;
}

bool videoStarted()
{
    return video == Video::started;
}

const char* videoFailure()
{
    return failure;
}

_XDisplay* sdlX11Display()
{
    // SDL shows its connection only through a window: a hidden one, made
    // for the purpose. Visual ids and windows belong to the server, so they
    // mean the same on SDL's connection as on any other.
    if (!x11Asked && videoStarted()) {
        x11Asked = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        SDL_Window* probe = driver != nullptr && std::strcmp(driver, "x11") == 0
                                ? SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)
                                : nullptr;
        if (probe != nullptr) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
                x11Connection = info.info.x11.display;
            SDL_DestroyWindow(probe);
        }
    }
    return x11Connection;
}

// --- Keys on a connection of our own -------------------------------------------
//
// SDL's X11 driver, for every key release it handles, looks through every
// event that Xlib holds for its connection, to tell auto-repeat from a real
// release. After a stall that is the whole backlog, which SDL reads in at
// once: draining it cost the square of its length (6,000 waiting key events
// 0.18 s, 60,000 events 6.8 s). So the keys of our windows come on a
// connection of our own, where nothing looks through them, and are handed
// to SDL's connection a batch at a time, each once SDL has handled all it
// had: its look-through then covers one batch at most, and SDL's own event
// queue (65,535 events) never holds a backlog either. The server's
// detectable auto-repeat sends a held key's repeats as presses with no
// release between them, so no repeat is split across two batches; SDL
// marks a press of a key already down as a repeat.

namespace {

Display* keyConnection = nullptr;
bool keyConnectionTried = false;
const int keyBatch = 64;

Window x11WindowOf(SDL_Window* native)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (native == nullptr || !SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11)
        return None;
    return info.info.x11.window;
}

} // namespace

void routeKeysOf(SDL_Window* native)
{
    Display* sdl = sdlX11Display();
    Window window = x11WindowOf(native);
    if (sdl == nullptr || window == None)
        return;
    if (!keyConnectionTried) {
        keyConnectionTried = true;
        keyConnection = XOpenDisplay(DisplayString(sdl));
        Bool detectable = False;
        if (keyConnection != nullptr && !XkbSetDetectableAutoRepeat(keyConnection, True, &detectable))
            detectable = False;
        if (keyConnection != nullptr && !detectable) {
            XCloseDisplay(keyConnection);
            keyConnection = nullptr;
        }
        if (keyConnection == nullptr)
            platformError(
                "no second X connection with detectable auto-repeat for the keys; SDL reads them, "
                "and a long backlog of keys drains slowly");
    }
    if (keyConnection == nullptr)
        return;
    // The window is not mapped yet, so no key can fall between the two.
    // SDL's change goes out before SDL's own request to map the window; ours
    // is made sure of before that request is made.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(sdl, window, &attributes))
        return;
    XSelectInput(sdl, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
    XSelectInput(keyConnection, window, KeyPressMask | KeyReleaseMask);
    XSync(keyConnection, False);
}

bool forwardKeys()
{
    if (keyConnection == nullptr || x11Connection == nullptr || XEventsQueued(x11Connection, QueuedAlready) > 0)
        return false;
    XEvent batch[keyBatch];
    int count = 0;
    while (count < keyBatch && XPending(keyConnection) > 0) {
        XNextEvent(keyConnection, &batch[count]);
        if (batch[count].type != KeyPress && batch[count].type != KeyRelease)
            continue;
        batch[count].xany.display = x11Connection;
        ++count;
    }
    // Each goes in front of the queue: the last first, so they stay in order.
    for (int i = count - 1; i >= 0; --i)
        XPutBackEvent(x11Connection, &batch[i]);
    return count > 0;
}

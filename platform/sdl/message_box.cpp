// MessageBoxA with SDL's message box: the MB_ buttons and icon kind, Return
// for the default button and Escape for No (or the only button). A box that
// cannot be shown (no display, an X server without the fonts SDL's box
// needs) goes to standard error with the answer taken, which is the one
// Escape would give.
//
// SDL shows the box from a child process and waits for it. The child is
// made to die with this process, and SIGTERM or SIGINT while a box is up
// end the program with exit code 0, as they do through the close box while
// the window is up: no box is left on the screen, and no signal waits for
// a person to answer first.
//
// The first box usually comes before the first window, which waits for
// its answer, and before SDL's video is started. That box is shown from a
// process of our own, forked at once, while this one starts SDL's video,
// loads the GL driver and reads the font configuration meanwhile: the question waits for nothing it
// does not need itself, and the window after its answer finds the driver
// loaded. A box shown once the video is up comes from SDL's own child
// process (SDL's state then holds an X connection that a process of ours
// must not share).
#include "platform/sdl/sdl_backend.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Uint32 iconFlag(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONINFORMATION: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

const Uint32 returnKey = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
const Uint32 escapeKey = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

const SDL_MessageBoxButtonData yesNoButtons[] = {{returnKey, IDYES, "Yes"}, {escapeKey, IDNO, "No"}};
const SDL_MessageBoxButtonData okCancelButtons[] = {{returnKey, IDOK, "OK"}, {escapeKey, IDCANCEL, "Cancel"}};
const SDL_MessageBoxButtonData okButton[] = {{returnKey | escapeKey, IDOK, "OK"}};

const char* answerName(int answer)
{
    switch (answer) {
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDCANCEL: return "Cancel";
    default: return "OK";
    }
}

// --- The box's process and the signals that end the program --------------------

volatile sig_atomic_t boxOpening = 0;
pid_t boxParent = 0;

// In every child forked while a box is being shown (SDL's box, or the
// helper program it may start): die with the parent. A parent gone before
// that took hold is seen by getppid.
void tieChildToParent()
{
    if (!boxOpening)
        return;
    boxOpening = 0;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxParent)
        _exit(1);
}

// What a box's process tells the program: SDL_ShowMessageBox's result, the
// answer, and SDL's reason when the box could not be shown.
struct BoxOutcome {
    int result;
    int answer;
    char error[256];
};

bool registerForks()
{
    static bool tied = pthread_atfork(nullptr, nullptr, tieChildToParent) == 0;
    return tied;
}

BoxOutcome showBoxHere(const SDL_MessageBoxData& box)
{
    BoxOutcome outcome = {-1, -1, ""};
    boxParent = getpid();
    boxOpening = registerForks() ? 1 : 0;
    outcome.result = SDL_ShowMessageBox(&box, &outcome.answer);
    boxOpening = 0;
    if (outcome.result != 0)
        std::snprintf(outcome.error, sizeof outcome.error, "%s", SDL_GetError());
    return outcome;
}

bool readWhole(int fd, void* data, size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

BoxOutcome showBoxInThisProcess(const SDL_MessageBoxData& box)
{
    SavedSignalHandlers saved;
    catchEndingSignals(&saved);
    BoxOutcome outcome = showBoxHere(box);
    restoreEndingSignals(saved);
    return outcome;
}

// The box from a process of our own, forked before SDL's video starts, and
// SDL's video and GL loaded here while it is on the screen.
BoxOutcome showBoxWhilePreparing(const SDL_MessageBoxData& box)
{
    int fds[2];
    registerForks();
    pid_t parent = getpid();
    bool piped = pipe(fds) == 0;
    pid_t child = piped ? fork() : -1;
    if (child < 0) {
        // No process of our own: SDL's, after the loading, as any box.
        if (piped) {
            close(fds[0]);
            close(fds[1]);
        }
        loadOpenGLAhead();
        prepareContextAhead();
        return showBoxInThisProcess(box);
    }
    if (child == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        BoxOutcome outcome = showBoxHere(box);
        ssize_t written;
        do
            written = write(fds[1], &outcome, sizeof outcome);
        while (written < 0 && errno == EINTR);
        _exit(0);
    }
    close(fds[1]);
    loadOpenGLAhead();
    prepareContextAhead();
    prepareFontGlyphs();
    // SDL now turns SIGTERM and SIGINT into its quit event; while the box
    // waits they end the program at once, and one that came while SDL
    // started ends it now.
    SavedSignalHandlers saved;
    catchEndingSignals(&saved);
    if (videoStarted() && SDL_QuitRequested())
        _exit(0);
    BoxOutcome outcome;
    if (!readWhole(fds[0], &outcome, sizeof outcome)) {
        outcome.result = -1;
        std::snprintf(outcome.error, sizeof outcome.error, "the box's process ended without an answer");
    }
    close(fds[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    restoreEndingSignals(saved);
    return outcome;
}

BoxOutcome showBox(const SDL_MessageBoxData& box)
{
    return videoStarted() ? showBoxInThisProcess(box) : showBoxWhilePreparing(box);
}

} // namespace

int platformMessageBox(const char* text, const char* caption, UINT type)
{
    const SDL_MessageBoxButtonData* buttons = okButton;
    int buttonCount = 1;
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
        buttons = yesNoButtons;
        buttonCount = 2;
        break;
    case MB_OKCANCEL:
        buttons = okCancelButtons;
        buttonCount = 2;
        break;
    default: break;
    }
    const int escapeAnswer = messageBoxEscapeAnswer(type);
    watchForLostDisplay();

    SDL_MessageBoxData box = {};
    box.flags = iconFlag(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = caption;
    box.message = text;
    box.numbuttons = buttonCount;
    box.buttons = buttons;
    BoxOutcome outcome = showBox(box);
    int answer = outcome.answer;
    if (outcome.result != 0) {
        // A box that failed because the X server went away is no box to
        // write out: the program ends, saying only that.
        requireDisplayStillThere();
        std::fprintf(stderr, "%s: %s\n", caption, text);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            platformError("message box \"%s\" not shown: no display (DISPLAY is not set); answered %s", caption,
                          answerName(escapeAnswer));
        else
            platformError("message box \"%s\" could not be shown on display %s (SDL: %s); answered %s", caption,
                          display, outcome.error, answerName(escapeAnswer));
        return escapeAnswer;
    }
    // Closed by the window manager rather than by a button.
    return answer > 0 ? answer : escapeAnswer;
}

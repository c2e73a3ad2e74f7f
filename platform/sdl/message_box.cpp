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
// its answer: SDL's video and GL are loaded before that box is shown rather
// than after the answer. Its process is then forked with GL loaded, as for
// any box shown while a window is up: Mesa's threads are idle, and the box
// uses only an X connection of its own.
#include "platform/sdl/sdl_backend.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

Uint32 iconFlag(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION:
        return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONINFORMATION:
        return SDL_MESSAGEBOX_INFORMATION;
    default:
        return 0;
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
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDCANCEL:
        return "Cancel";
    default:
        return "OK";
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

int showBox(const SDL_MessageBoxData& box, int* answer)
{
    static bool tied = pthread_atfork(nullptr, nullptr, tieChildToParent) == 0;
    SavedSignalHandlers saved;
    catchEndingSignals(&saved);
    boxParent = getpid();
    boxOpening = tied ? 1 : 0;
    int result = SDL_ShowMessageBox(&box, answer);
    boxOpening = 0;
    restoreEndingSignals(saved);
    return result;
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
    default:
        break;
    }
    const int escapeAnswer = messageBoxEscapeAnswer(type);

    SDL_MessageBoxData box = {};
    box.flags = iconFlag(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = caption;
    box.message = text;
    box.numbuttons = buttonCount;
    box.buttons = buttons;
    loadOpenGLAhead();
    int answer = -1;
    if (showBox(box, &answer) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            platformError("message box \"%s\" not shown: no display (DISPLAY is not set); answered %s", caption,
                          answerName(escapeAnswer));
        else
            platformError("message box \"%s\" could not be shown on display %s (SDL: %s); answered %s", caption,
                          display, SDL_GetError(), answerName(escapeAnswer));
        return escapeAnswer;
    }
    // Closed by the window manager rather than by a button.
    return answer > 0 ? answer : escapeAnswer;
}

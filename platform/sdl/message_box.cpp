// MessageBoxA with SDL's message box: the MB_ buttons and icon kind, Return
// for the default button and Escape for No (or the only button). Without a
// display the box goes to standard error and is answered as Escape would.
#include "platform/sdl/sdl_backend.h"

#include <cstdio>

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
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return escapeAnswer;
    }
    // Closed by the window manager rather than by a button.
    return answer > 0 ? answer : escapeAnswer;
}

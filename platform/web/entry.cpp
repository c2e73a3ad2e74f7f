// The start-up code of the web build: WinMain as Windows' run-time calls
// it, then the page is told that the lesson has ended and with what code.
#include "platform/win32.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, pageEnded, (int code), { Module.ambrelPage.ended(code); });
// clang-format on

char commandLine[] = "";

} // namespace

int main()
{
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    pageEnded(code);
    return code;
}

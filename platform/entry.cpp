// The start-up code that Windows' run-time would provide: call WinMain with
// the module handle, no previous instance, the command line and the show
// command, and exit with its result.
#include "platform/win32.h"

#include <string>

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}

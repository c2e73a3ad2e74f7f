// Ticks per second of the real frame loop on a display of a given refresh
// rate: the headless backend stands in for a display whose swap waits for
// its refresh (60, 75, 120 and 144 Hz), paced as our SDL2 layer paces one,
// and for one that does not wait at all (vsync off: no refresh rate, what
// vblank_mode=0 gives). Each runs the lesson with Left held, so that every
// tick turns the view a degree, for the given seconds of real time.
//
//   ambrel_pacing [seconds]     (seconds: above 0, at most 60; default 3)
//
// Any other argument is a one-line error and exit code 2.
#include "lesson/controller.h"
#include "platform/headless/headless.h"
#include "platform/internal.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The user's remembered settings never change a run of the program here.
char noSettingsCommandLine[] = "--no-settings";

struct Display {
    const char* name;
    int hz; // 0: vsync off
};

const Display displays[] = {{"60 Hz", 60}, {"75 Hz", 75}, {"120 Hz", 120}, {"144 Hz", 144}, {"vsync off", 0}};

// The lesson's ticks a second, counted by the degrees a held Left turns.
bool measure(const Display& display, double seconds, double& ticksPerSecond)
{
    headlessReset();
    setCallTracing(false);
    headlessSetRefreshRate(display.hz);
    headlessSetFrameLimit(1000000000);
    headlessAnswerMessageBox(IDNO);
    viewYaw = 0;
    long ticks = 0;
    int32_t lastYaw = 0;
    bool started = false;
    std::chrono::steady_clock::time_point start;
    headlessAtFrame(0, [] { headlessKeyDown(VK_LEFT); });
    headlessEachFrame([&](int frame) {
        if (frame < 2)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!started) {
            started = true;
            start = now;
            lastYaw = viewYaw;
            return;
        }
        ticks += (viewYaw - lastYaw + 360) % 360;
        lastYaw = viewYaw;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (elapsed >= seconds) {
            ticksPerSecond = ticks / elapsed;
            headlessClose();
        }
    });
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
    headlessEachFrame(nullptr);
    return code == 0 && started;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    if (argc > 2) {
        std::fprintf(stderr, "ambrel_pacing: one argument at most, the seconds per display\n");
        return 2;
    }
    if (argc == 2) {
        char* end = nullptr;
        errno = 0;
        seconds = std::strtod(argv[1], &end);
        if (errno != 0 || end == argv[1] || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 60) {
            std::fprintf(stderr, "ambrel_pacing: the seconds must be a number above 0 and at most 60, not \"%s\"\n",
                         argv[1]);
            return 2;
        }
    }
    for (const Display& display : displays) {
        double ticksPerSecond = 0;
        if (!measure(display, seconds, ticksPerSecond)) {
            std::fprintf(stderr, "ambrel_pacing: the frame loop did not run on the %s display\n", display.name);
            return 1;
        }
        std::printf("%-10s %8.1f ticks/s\n", display.name, ticksPerSecond);
    }
    return 0;
}

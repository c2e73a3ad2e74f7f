// ambrel_soak: the real program run long on the headless backend, printing
// what its memory and time do.
//
//   ambrel_soak [switches [frames]]     (default 1000 and 1000000)
//
// 1. F1 held through `switches` key-downs, one a frame: every one destroys
//    the window and its GL context and makes them again in the other mode.
//    The resident set is read after each switch; after the first 50 it must
//    stay within 1 MiB.
// 2. `frames` frames with random lesson keys (digits, arrows, R) pressed and
//    released, in a 64 x 48 client area so that the frames cost the lesson,
//    not the pixels. Resident set and frame rate at the start and the end.
//
// Exit code 0 when the switches' resident set stayed within its bound.
#include "app/render_window.h"
#include "lesson/controller.h"
#include "platform/headless/headless.h"
#include "platform/internal.h"
#include "tests/shell/shell_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The user's remembered settings never change a run of the program here.
char noSettingsCommandLine[] = "--no-settings";

const int warmUpSwitches = 50;
const double flatBoundMiB = 1.0;

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The platform and the program's globals as at the start of a process.
void startRun()
{
    resetAll();
    setCallTracing(false); // a long run would grow the trace without end
    headlessSetDisplayModes({{1024, 768, 32}, {640, 480, 16}});
    headlessAnswerMessageBox(IDNO);
}

bool soakSwitches(int switches)
{
    startRun();
    std::vector<double> resident;
    resident.reserve(static_cast<size_t>(switches) + 1);
    const Clock::time_point start = Clock::now();
    // Frame n shows the window made by switch n - 1.
    headlessSetFrameLimit(switches + 2);
    headlessEachFrame([&](int frame) {
        if (frame >= 2)
            resident.push_back(residentMiB());
        if (frame >= 1 && frame <= switches)
            headlessKeyDown(VK_F1, frame > 1);
        if (frame == switches + 1)
            headlessKeyDown(VK_ESCAPE);
    });
    const double before = residentMiB();
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
    const double seconds = secondsSince(start);
    if (code != 0 || static_cast<int>(resident.size()) != switches) {
        std::printf("switches: the run ended early (exit code %d after %zu switches)\n", code, resident.size());
        return false;
    }
    const auto settled = resident.begin() + std::min(warmUpSwitches, switches);
    const auto [low, high] = std::minmax_element(settled, resident.end());
    const double spread = settled == resident.end() ? 0.0 : *high - *low;
    std::printf("switches: %d F1 re-creations in %.1f s (%.1f ms each)\n", switches, seconds,
                1000.0 * seconds / switches);
    std::printf(
        "switches: resident set %.1f MiB before, %.1f MiB after switch %d, %.1f MiB after the last; "
        "%.2f MiB between lowest and highest after switch %d (bound %.1f MiB): %s\n",
        before, *settled, std::min(warmUpSwitches, switches), resident.back(), spread,
        std::min(warmUpSwitches, switches), flatBoundMiB, spread <= flatBoundMiB ? "flat" : "GROWING");
    return spread <= flatBoundMiB;
}

void soakFrames(int frames)
{
    startRun();
    const unsigned char keys[] = {'0', '1', '2', '3',     '4',      '5',   '6',    '7',
                                  '8', '9', 'R', VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof keys) - 1);
    std::uniform_int_distribution<int> chance(0, 99);
    bool down[256] = {};
    double residentAfterStart = 0.0;
    Clock::time_point start;
    int stepsSeen[10] = {};
    headlessSetFrameLimit(frames + 2);
    headlessEachFrame([&](int frame) {
        if (frame == 1) {
            headlessResizeClient(64, 48);
            residentAfterStart = residentMiB();
            start = Clock::now();
        }
        ++stepsSeen[stepIndex < 0 || stepIndex > 9 ? 0 : stepIndex];
        if (frame >= frames) {
            headlessKeyDown(VK_ESCAPE);
            return;
        }
        // About one key change every fourth frame.
        if (chance(random) < 25) {
            const unsigned char key = keys[pick(random)];
            down[key] = !down[key];
            if (down[key])
                headlessKeyDown(key);
            else
                headlessKeyUp(key);
        }
    });
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
    const double seconds = secondsSince(start);
    std::printf("frames: %d frames with random keys in %.1f s (%.0f frames a second, 64 x 48), exit code %d\n",
                headlessSwapCount(), seconds, headlessSwapCount() / seconds, code);
    std::printf("frames: resident set %.1f MiB after the first frame, %.1f MiB after the last\n", residentAfterStart,
                residentMiB());
    std::printf("frames: frames per step shown:");
    for (int k = 0; k <= 9; ++k)
        std::printf(" %d:%d", k, stepsSeen[k]);
    std::printf("\n");
}

} // namespace

// A whole number from 1 to 100,000,000, nothing before or after it.
bool readCount(const char* text, int& count)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 100000000)
        return false;
    count = static_cast<int>(value);
    return true;
}

int main(int argc, char** argv)
{
    int switches = 1000;
    int frames = 1000000;
    if (argc > 3 || (argc > 1 && !readCount(argv[1], switches)) || (argc > 2 && !readCount(argv[2], frames))) {
        std::fprintf(stderr,
                     "ambrel_soak: usage: ambrel_soak [switches [frames]], each a whole number from 1 to 100000000\n");
        return 2;
    }
    const bool flat = soakSwitches(switches);
    soakFrames(frames);
    return flat ? 0 : 1;
}

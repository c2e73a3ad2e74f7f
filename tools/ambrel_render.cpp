// ambrel_render: runs the real program on the headless backend, presses the
// keys it is given, and writes a chosen frame as a PNG.
#include "image/output_file.h"
#include "platform/gl.h"
#include "platform/headless/headless.h"
#include "render/scene.h"

#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

const char usage[] =
    "Usage: ambrel_render [options]\n"
    "\n"
    "Runs Ambrel off-screen (Mesa through EGL, no display needed) through its own\n"
    "frame loop and drawScene, and writes one frame as a PNG (RGB).\n"
    "\n"
    "Time is counted in ticks: one tick is one frame's lesson update. The start\n"
    "screen is drawn before tick 1; the picture is the frame drawn after the\n"
    "last tick.\n"
    "\n"
    "  --keys LIST     keys to press one after another, one a tick from tick 1 on:\n"
    "                  each is down for its own tick and up before the next one.\n"
    "                  LIST is comma-separated key names; a name is a digit or\n"
    "                  a letter (3, R) or one of Left Right Up Down F1 Esc\n"
    "                  Num0..Num9 PageUp PageDown Space; a run of single\n"
    "                  characters (\"35\") presses each in turn.\n"
    "  --hold KEY:N    hold KEY down for ticks 1 to N (may be given more than\n"
    "                  once), e.g. --hold Left:30 turns the view 30 degrees.\n"
    "  --frames N      ticks to run (default: as many as --keys and --hold use);\n"
    "                  0 writes the start screen.\n"
    "  --size WxH      resize the client area before the first frame\n"
    "                  (default 640x480, the program's own size; a window\n"
    "                  made again by F1 has the program's size).\n"
    "  --fullscreen    answer Yes to the start-up question. The display offers\n"
    "                  1024x768 and 640x480 at 16 bits, so this and F1 switch\n"
    "                  the screen mode for real.\n"
    "  --out FILE      the PNG to write (default ambrel.png): a regular file or\n"
    "                  a new one in an existing folder. It is written beside\n"
    "                  FILE under a temporary name and renamed over it when\n"
    "                  complete, so a failed or interrupted run leaves an\n"
    "                  existing FILE as it was.\n"
    "  --option WORD   a word of the program's own command line (may be given\n"
    "                  more than once): --captions, --color=COLOR. The program\n"
    "                  always gets --no-settings: remembered settings are not\n"
    "                  read or written.\n"
    "  --stats         print frame times of the run, and of drawScene alone\n"
    "                  (100 more draws of the last frame, each to glFinish).\n"
    "  --help          this text.\n"
    "\n"
    "Example: ambrel_render --keys 3 --frames 226 --out step3.png\n"
    "\n"
    "Exit codes:\n"
    "  0  the PNG was written.\n"
    "  1  it was not: FILE cannot be written (no such folder, a directory, FIFO\n"
    "     or device, a full disk), the program failed or ran past its frames,\n"
    "     or memory ran out. The reason is one line on stderr.\n"
    "  2  the command line is wrong: an unknown option, a missing or bad value.\n"
    "  SIGINT, SIGTERM, SIGHUP end it as usual (128 + the signal in a shell),\n"
    "  with nothing written.\n";

struct Hold {
    WPARAM key;
    int ticks;
};

struct Options {
    std::vector<WPARAM> keys;
    std::vector<Hold> holds;
    int frames = -1;
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool stats = false;
    std::string out = "ambrel.png";
    // The program's own command line: the user's remembered settings never
    // change the frames of a test or a tool.
    std::string commandLine = "--no-settings";
};

struct KeyName {
    const char* name;
    WPARAM key;
};

const KeyName keyNames[] = {
    {"Left", VK_LEFT},  {"Right", VK_RIGHT},  {"Up", VK_UP},         {"Down", VK_DOWN},   {"F1", VK_F1},
    {"Esc", VK_ESCAPE}, {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"Space", VK_SPACE},
};

bool sameName(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// One key name, or 0.
WPARAM namedKey(const std::string& name)
{
    for (const KeyName& k : keyNames) {
        if (sameName(name, k.name))
            return k.key;
    }
    if (name.size() == 4 && strncasecmp(name.c_str(), "Num", 3) == 0 && name[3] >= '0' && name[3] <= '9')
        return static_cast<WPARAM>(VK_NUMPAD0 + (name[3] - '0'));
    if (name.size() == 1) {
        char c = name[0];
        if (c >= '0' && c <= '9')
            return static_cast<WPARAM>(c);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z')
            return static_cast<WPARAM>(c);
    }
    return 0;
}

bool parseKeys(const std::string& list, std::vector<WPARAM>& keys)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (WPARAM key = namedKey(name)) {
            keys.push_back(key);
        } else {
            if (name.empty())
                return false;
            for (char c : name) {
                WPARAM single = namedKey(std::string(1, c));
                if (single == 0)
                    return false;
                keys.push_back(single);
            }
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// A decimal count, digits only, from 0 to `largest`.
bool parseNumber(const char* text, long largest, long* value, const char** rest)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || n > largest)
        return false;
    *value = n;
    *rest = end;
    return true;
}

bool parseCount(const char* text, int* value)
{
    long n = 0;
    const char* rest = nullptr;
    if (!parseNumber(text, 1000000, &n, &rest) || *rest != '\0')
        return false;
    *value = static_cast<int>(n);
    return true;
}

// WxH, each 1 to 8192, nothing before or after.
bool parseSize(const char* text, int* width, int* height)
{
    long w = 0, h = 0;
    const char* rest = nullptr;
    if (!parseNumber(text, 8192, &w, &rest) || *rest != 'x' || !parseNumber(rest + 1, 8192, &h, &rest) ||
        *rest != '\0' || w < 1 || h < 1)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseHold(const char* text, Options& options)
{
    const std::string hold = text;
    const size_t colon = hold.rfind(':');
    if (colon == std::string::npos)
        return false;
    Hold parsed{namedKey(hold.substr(0, colon)), 0};
    if (parsed.key == 0 || !parseCount(hold.c_str() + colon + 1, &parsed.ticks))
        return false;
    options.holds.push_back(parsed);
    return true;
}

// The options that take a value: what each wants, said when it is bad.
struct ValueOption {
    const char* name;
    const char* wanted;
    bool (*parse)(const char* value, Options& options);
};

const ValueOption valueOptions[] = {
    {"--keys", "comma-separated key names", [](const char* v, Options& o) { return parseKeys(v, o.keys); }},
    {"--hold", "KEY:N, N from 0 to 1000000", parseHold},
    {"--frames", "a count from 0 to 1000000", [](const char* v, Options& o) { return parseCount(v, &o.frames); }},
    {"--size", "WxH, each from 1 to 8192", [](const char* v, Options& o) { return parseSize(v, &o.width, &o.height); }},
    {"--option", "one of the program's options, such as --captions or --color=red",
     [](const char* v, Options& o) {
         o.commandLine += std::string(" ") + v;
         return *v != '\0' && std::strchr(v, ' ') == nullptr;
     }},
    {"--out", "a file name",
     [](const char* v, Options& o) {
         o.out = v;
         return *v != '\0';
     }},
};

// 0 to go on, -1 when --help was answered, else the exit code.
int parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (arg == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        if (arg == "--stats") {
            options.stats = true;
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& o : valueOptions) {
            if (arg == o.name)
                option = &o;
        }
        if (option == nullptr) {
            std::fprintf(stderr, "ambrel_render: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ambrel_render: %s needs a value: %s (see --help)\n", option->name, option->wanted);
            return 2;
        }
        const char* value = argv[++i];
        if (!option->parse(value, options)) {
            std::fprintf(stderr, "ambrel_render: bad value \"%s\" for %s: %s (see --help)\n", value, option->name,
                         option->wanted);
            return 2;
        }
    }
    if (options.frames < 0) {
        options.frames = static_cast<int>(options.keys.size());
        for (const Hold& h : options.holds)
            options.frames = h.ticks > options.frames ? h.ticks : options.frames;
    }
    return 0;
}

using Clock = std::chrono::steady_clock;

struct FrameTimes {
    Clock::time_point last;
    std::vector<double> intervals;
    double drawSceneSeconds = 0.0;
    int drawSceneRuns = 0;
};

void timeDrawScene(FrameTimes& times)
{
    const int runs = 100;
    // A few draws first: llvmpipe compiles its shaders on first use.
    for (int i = 0; i < 10; ++i)
        drawScene();
    glFinish();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        drawScene();
        glFinish();
    }
    times.drawSceneSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    times.drawSceneRuns = runs;
}

void printStats(const FrameTimes& times)
{
    if (times.intervals.empty()) {
        std::printf("frames: too few to time\n");
    } else {
        double sum = 0.0, least = times.intervals[0], most = times.intervals[0];
        for (double t : times.intervals) {
            sum += t;
            least = t < least ? t : least;
            most = t > most ? t : most;
        }
        std::printf("frames: %zu timed, %.3f ms mean, %.3f ms min, %.3f ms max (draw, swap with read-back, update)\n",
                    times.intervals.size(), sum * 1e3 / static_cast<double>(times.intervals.size()), least * 1e3,
                    most * 1e3);
        std::printf("swap: %.3f ms mean (read-back of the frame, which waits for its rendering)\n",
                    headlessSwapSeconds() * 1e3 / headlessSwapCount());
    }
    if (times.drawSceneRuns > 0)
        std::printf("drawScene + glFinish: %.3f ms mean over %d runs of the last frame\n",
                    times.drawSceneSeconds * 1e3 / times.drawSceneRuns, times.drawSceneRuns);
}

int render(int argc, char** argv)
{
    Options options;
    if (int code = parseOptions(argc, argv, options))
        return code < 0 ? 0 : code;

    // Refuse an output that cannot be written before rendering anything.
    removeOutputFilesOnSignals();
    {
        OutputFile check;
        std::string error;
        if (!openOutputFile(check, options.out, error)) {
            std::fprintf(stderr, "ambrel_render: %s\n", error.c_str());
            return 1;
        }
        abandonOutputFile(check);
    }

    headlessReset();
    headlessSetDisplayModes({{1024, 768, 32}, {640, 480, 16}});
    headlessAnswerMessageBox(options.fullscreen ? IDYES : IDNO);
    // Room for the run, the start screen and the closing frame; past it the
    // loop is stopped.
    headlessSetFrameLimit(options.frames + 2);

    if (options.width > 0)
        headlessAtFrame(0, [&] { headlessResizeClient(options.width, options.height); });
    // Key i is down for tick i: down before frame i is drawn, up after its
    // update. Frame n + 1 is drawn after tick n.
    for (size_t i = 0; i < options.keys.size(); ++i) {
        const WPARAM key = options.keys[i];
        const int tick = static_cast<int>(i) + 1;
        headlessAtFrame(tick - 1, [key] { headlessKeyDown(key); });
        headlessAtFrame(tick, [key] { headlessKeyUp(key); });
    }
    for (const Hold& hold : options.holds) {
        const WPARAM key = hold.key;
        if (hold.ticks == 0)
            continue;
        headlessAtFrame(0, [key] { headlessKeyDown(key); });
        headlessAtFrame(hold.ticks, [key] { headlessKeyUp(key); });
    }

    FrameTimes times;
    headlessEachFrame([&](int frame) {
        const Clock::time_point now = Clock::now();
        if (frame >= 2)
            times.intervals.push_back(std::chrono::duration<double>(now - times.last).count());
        times.last = now;
    });
    // The picture is presented frame frames + 1; close the window right
    // after it, before another frame is drawn.
    headlessAtFrame(options.frames + 1, [&] {
        if (options.stats)
            timeDrawScene(times);
        headlessClose();
    });

    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, options.commandLine.data(), SW_SHOWDEFAULT);
    if (headlessFrameLimitReached() || exitCode != 0) {
        std::fprintf(stderr, "ambrel_render: the program ended with code %d after %d frames\n", exitCode,
                     headlessSwapCount());
        return 1;
    }
    if (headlessSwapCount() != options.frames + 1) {
        std::fprintf(stderr, "ambrel_render: the program stopped after %d of %d frames (Esc?)\n", headlessSwapCount(),
                     options.frames + 1);
    }
    // RGB only: the window shows the cleared colour as opaque black, so
    // the alpha channel says nothing. Rows are read back bottom-up.
    const HeadlessImage& image = headlessPresentedImage();
    const std::vector<unsigned char> rgb = rgbFromRgba(image.rgba);
    std::string error;
    if (!writePngFile(options.out, rgb.data(), image.width, image.height, 3, true, error)) {
        std::fprintf(stderr, "ambrel_render: %s\n", error.c_str());
        return 1;
    }
    if (options.stats)
        printStats(times);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // llvmpipe starts a thread a core, and glibc gives each thread a heap
    // arena of its own (64 MiB of address space): about 2.5 GB mapped for
    // 90 MB used. With one arena the address space stays near what is
    // used, so under a memory limit (ulimit -v) it is our allocations that
    // fail, and say so, rather than Mesa's, which crash. No slower.
    mallopt(M_ARENA_MAX, 1);
    try {
        return render(argc, argv);
    } catch (const std::bad_alloc&) {
        // Whatever was being written was removed on the way out. The window
        // and its GL context were left mid-frame: end here, without the
        // exit handlers that would tear GL down from that state.
        std::fputs("ambrel_render: out of memory\n", stderr);
        std::fflush(stdout);
        _exit(1);
    }
}

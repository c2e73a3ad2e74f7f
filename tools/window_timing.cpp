// How long the user waits for a window: from launching the program to the
// start-up question on the screen, from answering it to the first frame,
// and from F1 to the first frame of the new window, both ways. The program
// runs on the current X display and is driven the way a user drives it, by
// real key events (xdotool); this program only watches: it sees each key
// arrive at the program's window, then looks at the screen every
// millisecond until the new window shows the flat sheet (white in the
// middle, black beside it).
//
//   ambrel_window_timing [--runs N] [--answer-at-once] PROGRAM
//   ambrel_window_timing --backlog EVENTS[,EVENTS...] PROGRAM
//
// With --backlog it measures instead how long the program takes to work
// through a backlog of key events that waited while it was stopped.
//
// The question is answered half a second after it shows, as a person who
// reads it would at the earliest (the program prepares the first frame
// meanwhile); --answer-at-once answers it as soon as it is seen.
//
// Needs a 640 x 480 screen, where fullscreen is real, and a black root
// window (Xvfb -br), so that nothing but a drawn frame is white there.
// Prints one line per run and the medians; exits 1 if a run failed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

Display* display = nullptr;
Atom netWmName = None;
Atom utf8String = None;

// Windows come and go while we look at them.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

double nowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void sleepMs(double ms)
{
    timespec pause;
    pause.tv_sec = static_cast<time_t>(ms / 1e3);
    pause.tv_nsec = static_cast<long>((ms - static_cast<double>(pause.tv_sec) * 1e3) * 1e6);
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

pid_t spawn(const std::vector<std::string>& arguments, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// xdotool in the background: we watch the key arrive meanwhile.
pid_t xdotool(const std::string& arguments)
{
    std::vector<std::string> argv = {"xdotool"};
    size_t start = 0;
    while (start < arguments.size()) {
        size_t end = arguments.find(' ', start);
        if (end == std::string::npos)
            end = arguments.size();
        argv.push_back(arguments.substr(start, end - start));
        start = end + 1;
    }
    return spawn(argv, true);
}

// The program and the xdotool runs of a measurement, all ended.
void reapChildren()
{
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

std::string windowName(Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netWmName, 0, 256, False, utf8String, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain != nullptr) {
        name = plain;
        XFree(plain);
    }
    return name;
}

void collectNamed(Window window, const std::string& name, std::vector<Window>* found)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (windowName(children[i]) == name)
            found->push_back(children[i]);
        else
            collectNamed(children[i], name, found); // a window manager's frame
    }
    if (children != nullptr)
        XFree(children);
}

std::vector<Window> viewableNamed(const std::string& name)
{
    std::vector<Window> found;
    collectNamed(DefaultRootWindow(display), name, &found);
    return found;
}

// The flat sheet of the start screen, as the window shows it now.
bool showsSheet(Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width != 640 || attributes.height != 480)
        return false;
    const unsigned long colour =
        attributes.visual->red_mask | attributes.visual->green_mask | attributes.visual->blue_mask;
    struct Probe {
        int x, y;
        bool white;
    };
    const Probe probes[] = {{320, 298, true}, {250, 230, true}, {390, 370, true}, {600, 300, false}, {100, 300, false}};
    for (const Probe& probe : probes) {
        XImage* image = XGetImage(display, window, probe.x, probe.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        unsigned long pixel = XGetPixel(image, 0, 0) & colour;
        XDestroyImage(image);
        if (pixel != (probe.white ? colour : 0))
            return false;
    }
    return true;
}

// Wait up to `seconds` for a condition, looking every millisecond.
template <typename Condition> bool waitFor(double seconds, Condition condition)
{
    double end = nowMs() + seconds * 1e3;
    while (nowMs() < end) {
        if (condition())
            return true;
        sleepMs(1.0);
    }
    return false;
}

// The time the next key event of this kind reaches the window.
bool keyArrival(Window window, int type, double seconds, double* when)
{
    double end = nowMs() + seconds * 1e3;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    while (nowMs() < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type && event.xkey.window == window) {
                *when = nowMs();
                return true;
            }
        }
        poll(&connection, 1, 5);
    }
    return false;
}

// A new window (not `old`) that shows the start screen.
bool newSheetWindow(Window old, Window* found)
{
    for (Window window : viewableNamed("Ambrel")) {
        if (window != old && showsSheet(window)) {
            *found = window;
            return true;
        }
    }
    return false;
}

struct Run {
    double box = 0, answer = 0, toFullscreen = 0, toWindowed = 0;
};

// How long the start-up question stays on the screen before it is
// answered: a person reads it first (0 with --answer-at-once).
double answerPauseMs = 500;

bool measureRun(const char* program, Run* run, std::string* failure)
{
    double launchedAt = nowMs();
    pid_t pid = spawn({program}, true);
    if (pid < 0) {
        *failure = "cannot start the program";
        return false;
    }
    bool ok = false;
    Window box = None, window = None;
    double keyAt = 0;
    auto key = [&](Window target, const char* keys, int type) {
        XSelectInput(display, target, KeyPressMask | KeyReleaseMask);
        XSync(display, False);
        xdotool(keys);
        return keyArrival(target, type, 5.0, &keyAt);
    };
    do {
        if (!waitFor(10.0, [&] {
                std::vector<Window> boxes = viewableNamed("Start FullScreen?");
                box = boxes.empty() ? None : boxes[0];
                return box != None;
            })) {
            *failure = "no start-up question";
            break;
        }
        run->box = nowMs() - launchedAt;
        sleepMs(answerPauseMs);
        // SDL's box answers on the release of the key.
        if (!key(box, ("windowfocus --sync " + std::to_string(box) + " key Escape").c_str(), KeyRelease)) {
            *failure = "Escape did not reach the start-up question";
            break;
        }
        if (!waitFor(10.0, [&] { return newSheetWindow(None, &window); })) {
            *failure = "no window showed the start screen";
            break;
        }
        run->answer = nowMs() - keyAt;

        double* switches[] = {&run->toFullscreen, &run->toWindowed};
        bool switched = true;
        for (double* figure : switches) {
            // A new SDL window takes keys only after about 200 ms.
            sleepMs(400);
            Window old = window;
            if (!key(old, "keydown F1 sleep 0.2 keyup F1", KeyPress)) {
                *failure = "F1 did not reach the window";
                switched = false;
                break;
            }
            if (!waitFor(10.0, [&] { return newSheetWindow(old, &window); })) {
                *failure = "no new window after F1";
                switched = false;
                break;
            }
            *figure = nowMs() - keyAt;
        }
        ok = switched;
    } while (false);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reapChildren();
    // Let the server forget the windows before the next run.
    waitFor(5.0, [] { return viewableNamed("Ambrel").empty() && viewableNamed("Start FullScreen?").empty(); });
    return ok;
}

// A backlog of key events: with the program stopped, N events (taps of R,
// which changes nothing on the flat sheet) and then 5, which shows step 5's
// first pose; the time from letting the program go on to that pose on the
// screen. Before each round 0 brings the flat sheet back.
bool measureBacklogs(const char* program, const std::vector<int>& sizes, std::vector<double>* seconds,
                     std::string* failure)
{
    pid_t pid = spawn({program}, true);
    if (pid < 0) {
        *failure = "cannot start the program";
        return false;
    }
    bool ok = true;
    Window box = None, window = None;
    if (!waitFor(10.0, [&] {
            std::vector<Window> boxes = viewableNamed("Start FullScreen?");
            box = boxes.empty() ? None : boxes[0];
            return box != None;
        })) {
        *failure = "no start-up question";
        ok = false;
    }
    if (ok) {
        waitpid(xdotool("windowfocus --sync " + std::to_string(box) + " key Escape"), nullptr, 0);
        ok = waitFor(10.0, [&] { return newSheetWindow(None, &window); });
        if (!ok)
            *failure = "no window showed the start screen";
    }
    sleepMs(400); // the keyboard focus
    for (size_t round = 0; ok && round < sizes.size(); ++round) {
        std::string keys = "key --delay 0";
        for (int i = 0; i < sizes[round] / 2; ++i)
            keys += " r";
        keys += " 5";
        kill(pid, SIGSTOP);
        waitpid(xdotool(keys), nullptr, 0);
        double goneOn = nowMs();
        kill(pid, SIGCONT);
        if (!waitFor(60.0, [&] { return !showsSheet(window); })) {
            *failure = "the backlog of " + std::to_string(sizes[round]) + " key events never showed step 5";
            ok = false;
            break;
        }
        seconds->push_back((nowMs() - goneOn) / 1e3);
        waitpid(xdotool("key 0"), nullptr, 0);
        if (!waitFor(10.0, [&] { return showsSheet(window); })) {
            *failure = "0 did not bring the flat sheet back";
            ok = false;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reapChildren();
    waitFor(5.0, [] { return viewableNamed("Ambrel").empty(); });
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    const char* program = nullptr;
    std::vector<int> backlogs;
    bool badBacklog = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--answer-at-once") == 0) {
            answerPauseMs = 0;
        } else if (std::strcmp(argv[i], "--backlog") == 0 && i + 1 < argc) {
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                long size = std::strtol(p, &end, 10);
                badBacklog = badBacklog || end == p || size < 2 || size > 1000000 || (*end != ',' && *end != '\0');
                if (badBacklog)
                    break;
                backlogs.push_back(static_cast<int>(size));
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            program = argv[i];
        }
    }
    if (program == nullptr || runs < 1 || badBacklog) {
        std::fprintf(stderr,
                     "usage: ambrel_window_timing [--runs N] [--answer-at-once] PROGRAM\n"
                     "       ambrel_window_timing --backlog EVENTS[,EVENTS...] PROGRAM\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "ambrel_window_timing: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    utf8String = XInternAtom(display, "UTF8_STRING", False);

    if (!backlogs.empty()) {
        std::vector<double> seconds;
        std::string failure;
        bool ok = measureBacklogs(program, backlogs, &seconds, &failure);
        for (size_t i = 0; i < seconds.size(); ++i)
            std::printf("a backlog of %d key events: %.3f s to the frame after it (%.1f us an event)\n", backlogs[i],
                        seconds[i], seconds[i] * 1e6 / backlogs[i]);
        if (!ok)
            std::printf("failed: %s\n", failure.c_str());
        XCloseDisplay(display);
        return ok ? 0 : 1;
    }

    std::vector<double> boxes, answers, toFullscreen, toWindowed;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        Run run;
        std::string failure;
        if (!measureRun(program, &run, &failure)) {
            std::printf("run %d: failed: %s\n", i + 1, failure.c_str());
            ++failed;
            continue;
        }
        std::printf(
            "run %d: launch to question %.1f ms, answer to first frame %.1f ms, F1 to fullscreen %.1f ms, "
            "F1 to windowed %.1f ms\n",
            i + 1, run.box, run.answer, run.toFullscreen, run.toWindowed);
        std::fflush(stdout);
        boxes.push_back(run.box);
        answers.push_back(run.answer);
        toFullscreen.push_back(run.toFullscreen);
        toWindowed.push_back(run.toWindowed);
    }
    if (!answers.empty())
        std::printf(
            "median of %zu runs: launch to question %.1f ms, answer to first frame %.1f ms, F1 to first "
            "frame %.1f ms to fullscreen, %.1f ms to windowed\n",
            answers.size(), median(boxes), median(answers), median(toFullscreen), median(toWindowed));
    XCloseDisplay(display);
    return failed ? 1 : 0;
}

// Figures for ambrel-export (a benchmark, not a test): the whole lesson as a
// 480x360 GIF at 30 fps, against rendering and reading back the same frames
// (and finishing them: background and alpha) with nothing else, on one core
// and on all, and the same on a transparent background with the caption
// bar; the peak memory of the rendering processes; the curve by the
// number of processes, beside what this machine allows so many; the sheet
// as PDF and as PNG.
#include "export/export_jobs.h"
#include "export/render_job.h"
#include "export/sheet.h"
#include "export/workers.h"

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct Run {
    bool ok = false;
    double seconds = 0.0;
    long largestKilobytes = 0;      // the largest peak of one process
    long totalKilobytes = 0;        // the peaks of all the job's processes added
    long proportionalKilobytes = 0; // the rendering processes' proportional sets added
    int workers = 0;
};

// Runs `job` in a child process (so that a one-core affinity stays there)
// and reports what it measured through a pipe.
Run measure(bool oneCore, const std::function<bool(WorkerStats&, std::string&)>& job)
{
    std::fflush(stdout);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        if (oneCore) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        WorkerStats stats;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        Run run;
        run.ok = job(stats, error);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reapFinishedWorkers(); // for their peaks in RUSAGE_CHILDREN
        if (!run.ok)
            std::fprintf(stderr, "export_bench: %s\n", error.c_str());
        run.workers = static_cast<int>(stats.peakKilobytes.size());
        struct rusage self, children;
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        run.largestKilobytes = std::max(self.ru_maxrss, children.ru_maxrss);
        run.totalKilobytes = self.ru_maxrss;
        for (long kb : stats.proportionalKilobytes)
            run.proportionalKilobytes += kb;
        for (long kb : stats.peakKilobytes) {
            run.largestKilobytes = std::max(run.largestKilobytes, kb);
            run.totalKilobytes += kb;
        }
        ssize_t written = write(pipeEnds[1], &run, sizeof run);
        _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(pipeEnds[1]);
    Run run;
    if (read(pipeEnds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run))
        run = Run();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

// What `processes` programs sharing nothing take, started together:
// `part` (given its number) in a child each, from before the first starts
// to the end of the last; a negative time if one failed.
double measureApart(int processes, const std::function<bool(int, std::string&)>& part)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int k = 0; k < processes; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string error;
            const bool ok = part(k, error);
            reapFinishedWorkers();
            if (!ok)
                std::fprintf(stderr, "export_bench: %s\n", error.c_str());
            _exit(ok ? 0 : 1);
        }
        if (pid < 0)
            break;
        children.push_back(pid);
    }
    bool ok = static_cast<int>(children.size()) == processes;
    for (pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
}

// The wall time of the real program, as a user runs it: `ambrel-export`
// with `arguments`, its output thrown away; a negative time if it failed.
double runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string program = AMBREL_EXPORT_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print(const char* what, const Run& run)
{
    std::printf("%-34s %5.2f s %2d proc.  peak RSS %5.1f MB largest, %6.1f MB added; PSS %5.1f MB added%s\n", what,
                run.seconds, run.workers, run.largestKilobytes / 1024.0, run.totalKilobytes / 1024.0,
                run.proportionalKilobytes / 1024.0, run.ok ? "" : "  FAILED");
}

// The median of `values`, or -1 when one of them is (a failed run).
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.front() < 0.0 ? -1.0 : values[values.size() / 2];
}

// `frames` in `look` as the GIF `path`, by `jobs` processes (0: as many as
// the program chooses), their figures in `stats` when given.
bool codeGif(const std::vector<AnimationFrame>& frames, const Look& look, int jobs, const std::string& path,
             WorkerStats* stats, std::string& error)
{
    JobSettings settings;
    settings.quiet = true;
    settings.jobs = jobs;
    settings.output = path;
    return exportAnimation(frames, look, settings, error, stats);
}

// `frames` in `look` rendered and read back by the job's processes, with
// nothing else: no encoding, no file. What the rendering alone costs.
bool renderOnly(const std::vector<AnimationFrame>& frames, const Look& look, const JobSettings& settings,
                std::string& error, WorkerStats* stats)
{
    std::vector<Shot> shots;
    for (const AnimationFrame& frame : frames)
        shots.push_back(frame.shot);
    PictureUse use;
    use.picture = [](int, int, const Picture&, std::string&) { return true; };
    return runRenderJob(shots, look, settings, use, error, stats);
}

} // namespace

int main()
{
    char folder[] = "/tmp/ambrel-export-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("export_bench: mkdtemp");
        return 1;
    }
    const std::string gif = std::string(folder) + "/lesson.gif";
    std::vector<int> steps(9);
    std::iota(steps.begin(), steps.end(), 1);
    const std::vector<AnimationFrame> frames = animationFrames(steps, 30, 100);
    Look look;
    look.width = 480;
    look.height = 360;
    std::printf("The whole lesson, 480x360 at 30 fps with the help text: %zu frames; %d cores\n", frames.size(),
                availableCores());

    // The lesson in `shown` by `jobs` processes: rendered and read back
    // alone, or as the GIF.
    auto renderIn = [&](const Look& shown, int jobs) {
        return [&frames, &shown, jobs](WorkerStats& stats, std::string& error) {
            JobSettings settings;
            settings.quiet = true;
            settings.jobs = jobs;
            return renderOnly(frames, shown, settings, error, &stats);
        };
    };
    auto encodeIn = [&](const Look& shown, int jobs) {
        return [&frames, &shown, &gif, jobs](WorkerStats& stats, std::string& error) {
            return codeGif(frames, shown, jobs, gif, &stats, error);
        };
    };
    auto render = [&](int jobs) { return renderIn(look, jobs); };
    auto encode = [&](int jobs) { return encodeIn(look, jobs); };

    const Run renderOneCore = measure(true, render(1));
    const Run gifOneCore = measure(true, encode(1));
    const Run renderAll = measure(false, render(0));
    const Run gifAll = measure(false, encode(0));
    print("render + read back, one core", renderOneCore);
    print("GIF, one core", gifOneCore);
    print("render + read back, all cores", renderAll);
    print("GIF, all cores", gifAll);
    std::printf("GIF over render + read back: %+.0f%% on one core, %+.0f%% on all cores\n",
                (gifOneCore.seconds / renderOneCore.seconds - 1) * 100, (gifAll.seconds / renderAll.seconds - 1) * 100);
    std::printf("GIF speed-up over one core: %.2fx\n", gifOneCore.seconds / gifAll.seconds);

    std::FILE* file = std::fopen(gif.c_str(), "rb");
    if (file != nullptr) {
        std::fseek(file, 0, SEEK_END);
        std::printf("GIF size: %.2f MB\n", std::ftell(file) / 1e6);
        std::fclose(file);
    }

    // The same on a transparent background with the caption bar (the
    // program's own look there), against rendering and reading back that
    // look: the costliest to code, every cleared stretch drawing its
    // rectangle again.
    Look captionLook = look;
    captionLook.background = Background::transparent;
    captionLook.edge = true; // as the command line has it off black
    captionLook.caption = true;
    captionLook.text = false;
    captionLook.framing = Framing::run;
    // The median of three, taken in turn (one run varies by a third on
    // a shared machine).
    std::vector<double> seconds[4];
    bool lookOk = true;
    for (int round = 0; round < 3; ++round) {
        const Run runs[] = {measure(true, renderIn(captionLook, 1)), measure(true, encodeIn(captionLook, 1)),
                            measure(false, renderIn(captionLook, 0)), measure(false, encodeIn(captionLook, 0))};
        for (int k = 0; k < 4; ++k) {
            seconds[k].push_back(runs[k].seconds);
            lookOk = lookOk && runs[k].ok;
        }
    }
    const double renderOne = median(seconds[0]), gifOne = median(seconds[1]), renderAllLook = median(seconds[2]),
                 gifAllLook = median(seconds[3]);
    std::printf(
        "Transparent with the caption bar (median of 3): render + read back %.2f s, GIF %.2f s on one "
        "core;\n%.2f s and %.2f s on all cores. GIF over render + read back of that look: %+.0f%% on one "
        "core,\n%+.0f%% on all cores; over the help text's render + read back above: %+.0f%% and "
        "%+.0f%%\n",
        renderOne, gifOne, renderAllLook, gifAllLook, (gifOne / renderOne - 1) * 100,
        (gifAllLook / renderAllLook - 1) * 100, (gifOne / renderOneCore.seconds - 1) * 100,
        (gifAllLook / renderAll.seconds - 1) * 100);
    if (!lookOk)
        std::printf("  (a run FAILED)\n");

    // The curve: the whole lesson as a GIF at each number of processes
    // (the median of five runs), against one; and the sizes of the lesson
    // and of step 3, beside what gifsicle -O3 (the best optimiser at hand)
    // makes of each.
    auto fileBytes = [](const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        long bytes = -1;
        if (f != nullptr) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
        return bytes;
    };
    auto optimisedBytes = [&](const std::string& path) {
        const std::string optimised = path + ".O3.gif";
        const std::string command = "gifsicle -O3 '" + path + "' -o '" + optimised + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? fileBytes(optimised) : -1L;
    };
    const std::string stepGif = std::string(folder) + "/step3.gif";
    const std::vector<AnimationFrame> step3 = animationFrames({3}, 30, 100);
    // The runs go round the numbers of processes, five times, so that each
    // sees the same load of a shared machine (a long run on one process
    // alone varies by a third from one minute to the next).
    const int jobCounts[] = {1, 2, 4, 8, 15};
    const int rounds = 5;
    std::vector<std::vector<double>> times(std::size(jobCounts));
    std::vector<std::vector<double>> programTimes(std::size(jobCounts));
    std::vector<std::vector<double>> apartTimes(std::size(jobCounts));
    const std::string programGif = std::string(folder) + "/program.gif";
    // As `encode`, without sampling the processes' memory (a read of
    // /proc/self/smaps_rollup every 32 frames, some milliseconds each),
    // like the programs it is set beside.
    auto unsampled = [&](int jobs) {
        return [&frames, &look, &gif, jobs](WorkerStats&, std::string& error) {
            return codeGif(frames, look, jobs, gif, nullptr, error);
        };
    };
    // The most a job of N processes can gain on this machine, from N
    // programs sharing nothing, started together: N copies of a loop that
    // keeps to its registers (no memory, caches or system calls: the
    // machine's own gain from N processors, which no work can beat), N
    // stills (what no process can share: its start, Mesa's driver, its
    // context, a first draw compiling its shaders, one picture), and N
    // copies of the whole one-process job (the machine shared by N as a
    // job's processes share it; rendering gains less than the loop). A job
    // whose work scaled as the loop does would take the stills' time and
    // the rest of one process's, split: stills + (one - one still) / gain.
    auto wholeGif = [&](int k, std::string& error) {
        return codeGif(frames, look, 1, std::string(folder) + "/copy" + std::to_string(k) + ".gif", nullptr, error);
    };
    auto still = [&](int k, std::string& error) {
        JobSettings settings;
        settings.quiet = true;
        settings.output = std::string(folder) + "/still" + std::to_string(k) + ".png";
        return exportStill(frames[frames.size() / 2].shot, look, settings, error);
    };
    std::vector<std::vector<double>> stillTimes(std::size(jobCounts));
    auto spin = [](int, std::string&) {
        volatile unsigned long sum = 0;
        for (unsigned long i = 0; i < 400000000UL; ++i)
            sum = sum + i * i;
        return true;
    };
    std::vector<std::vector<double>> spinTimes(std::size(jobCounts));
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < std::size(jobCounts); ++k) {
            times[k].push_back(measure(false, unsampled(jobCounts[k])).seconds);
            programTimes[k].push_back(runProgram({"animation", "--lesson", "--size", "480x360", "-q", "--jobs",
                                                  std::to_string(jobCounts[k]), "-o", programGif}));
            const int together = std::min(jobCounts[k], availableCores());
            apartTimes[k].push_back(measureApart(together, wholeGif));
            stillTimes[k].push_back(measureApart(together, still));
            spinTimes[k].push_back(measureApart(together, spin));
        }
    }
    double load = 0.0;
    char loadText[32] = "unknown";
    if (getloadavg(&load, 1) == 1)
        std::snprintf(loadText, sizeof loadText, "%.1f at the end", load);
    std::printf(
        "\nThe whole lesson as a GIF by the number of processes (median of %d, taken in turn; load\n"
        "average %s): as a user runs it (ambrel-export animation --lesson --size 480x360, its\n"
        "default look with the caption bar, from the start of the program to its end), and the\n"
        "help-text look above inside one process (from the job's start); and the sizes of the\n"
        "latter beside gifsicle -O3's of the same GIF (bytes; ours must be no larger). Goal: 8\n"
        "processes at least 6x faster than one, none slower than fewer.\n",
        rounds, loadText);
    std::printf("%5s %9s %9s   %9s %9s   %9s %9s   %8s %8s\n", "jobs", "program", "speed-up", "help text", "speed-up",
                "lesson", "-O3", "step 3", "-O3");
    double oneJob = 0.0;
    double oneProgram = 0.0;
    for (size_t k = 0; k < std::size(jobCounts); ++k) {
        const int jobs = jobCounts[k];
        const double seconds = median(times[k]);
        const double programSeconds = median(programTimes[k]);
        if (jobs == 1) {
            oneJob = seconds;
            oneProgram = programSeconds;
        }
        const Run lessonRun = measure(false, encode(jobs));
        const long lessonBytes = lessonRun.ok ? fileBytes(gif) : -1;
        const long lessonOptimised = optimisedBytes(gif);
        const Run stepRun = measure(false, [&, jobs](WorkerStats& stats, std::string& error) {
            return codeGif(step3, look, jobs, stepGif, &stats, error);
        });
        const long stepBytes = stepRun.ok ? fileBytes(stepGif) : -1;
        std::printf("%5d %8.2fs %8.2fx   %8.2fs %8.2fx   %9ld %9ld   %8ld %8ld\n", jobs, programSeconds,
                    oneProgram / programSeconds, seconds, oneJob / seconds, lessonBytes, lessonOptimised, stepBytes,
                    optimisedBytes(stepGif));
    }
    std::printf(
        "\nThe most a job of N processes can gain on this machine (the help-text look), from N\n"
        "programs sharing nothing started together: N copies of a loop that keeps to its registers\n"
        "(how much faster N processors do N times its work: no work gains more), N stills (the\n"
        "start no process can share) and N copies of the whole one-process job (the machine shared\n"
        "by N as a job's processes share it). A job whose frames gained as the loop does would take\n"
        "stills + (one job - one still) / gain (\"at best\"); the last column is that over the\n"
        "job's own time. Same rounds as above:\n");
    std::printf("%5s %10s %9s %9s %10s %9s %10s %9s %9s\n", "jobs", "loop gain", "N stills", "N copies", "at best",
                "speed-up", "the job", "speed-up", "of best");
    const double oneSpin = median(spinTimes[0]);
    const double oneStill = median(stillTimes[0]);
    for (size_t k = 0; k < std::size(jobCounts); ++k) {
        const int n = std::min(jobCounts[k], availableCores());
        const double gain = n * oneSpin / median(spinTimes[k]);
        const double stills = median(stillTimes[k]), job = median(times[k]);
        const double best = stills + (oneJob - oneStill) / gain;
        std::printf("%5d %9.2fx %8.2fs %8.2fs %9.3fs %8.2fx %9.3fs %8.2fx %8.0f%%\n", jobCounts[k], gain, stills,
                    median(apartTimes[k]), best, oneJob / best, job, oneJob / job, best / job * 100);
    }

    // On a transparent background, where a frame whose pixels turn to
    // nothing is cleared after it and runs of frames hand on what they
    // cleared last: the program's default look (the caption bar) as a
    // user runs it, and the help-text look, at each number of processes;
    // one run each.
    std::printf(
        "\nOn a transparent background (--background transparent): seconds of one run and the sizes\n"
        "beside gifsicle -O3's (bytes; ours must be no larger), with the caption bar as a user runs\n"
        "it, and with the help text inside one process.\n");
    std::printf("%5s %9s %9s %9s %8s %8s   %9s %9s %9s %8s %8s\n", "jobs", "caption", "lesson", "-O3", "step 3", "-O3",
                "help text", "lesson", "-O3", "step 3", "-O3");
    Look transparentLook = look;
    transparentLook.background = Background::transparent;
    transparentLook.edge = true; // as the command line has it off black
    for (const int jobs : jobCounts) {
        const std::string count = std::to_string(jobs);
        const double captionSeconds = runProgram({"animation", "--lesson", "--size", "480x360", "--background",
                                                  "transparent", "-q", "--jobs", count, "-o", programGif});
        const long captionLesson = captionSeconds >= 0.0 ? fileBytes(programGif) : -1;
        const long captionLessonOptimised = optimisedBytes(programGif);
        const bool captionStep = runProgram({"animation", "--step", "3", "--size", "480x360", "--background",
                                             "transparent", "-q", "--jobs", count, "-o", programGif}) >= 0.0;
        const long captionStepBytes = captionStep ? fileBytes(programGif) : -1;
        const long captionStepOptimised = optimisedBytes(programGif);
        auto transparentGif = [&, jobs](const std::vector<AnimationFrame>& shown, const std::string& path) {
            return measure(false, [&, jobs](WorkerStats& stats, std::string& error) {
                return codeGif(shown, transparentLook, jobs, path, &stats, error);
            });
        };
        const Run lessonRun = transparentGif(frames, gif);
        const long lessonBytes = lessonRun.ok ? fileBytes(gif) : -1;
        const long lessonOptimised = optimisedBytes(gif);
        const long stepBytes = transparentGif(step3, stepGif).ok ? fileBytes(stepGif) : -1;
        std::printf("%5d %8.2fs %9ld %9ld %8ld %8ld   %8.2fs %9ld %9ld %8ld %8ld\n", jobs, captionSeconds,
                    captionLesson, captionLessonOptimised, captionStepBytes, captionStepOptimised, lessonRun.seconds,
                    lessonBytes, lessonOptimised, stepBytes, optimisedBytes(stepGif));
    }

    auto sheet = [&](const char* name, int dpi) {
        return [&, name, dpi](WorkerStats&, std::string& error) {
            JobSettings settings;
            settings.quiet = true;
            settings.output = std::string(folder) + "/" + name;
            return exportSheet(paperA4, dpi, sheetPaperColour, settings, error);
        };
    };
    print("sheet, A4 PDF (300-dpi pictures)", measure(false, sheet("sheet.pdf", 300)));
    print("sheet, A4 PNG at 150 dpi", measure(false, sheet("sheet.png", 150)));

    std::string command = std::string("rm -rf ") + folder;
    return std::system(command.c_str()) == 0 ? 0 : 1;
}

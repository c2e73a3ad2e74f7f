#include "export/export_jobs.h"

#include "export/caption_bar.h"
#include "export/frame_render.h"
#include "export/output_formats.h"
#include "lesson/step_table.h"
#include "image/output_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

namespace {

ProgressStyle progressFor(const JobSettings& settings, const Look& look)
{
    ProgressStyle style = progressStyle(settings.quiet, "frames");
    style.what = pictureOfSize(look.width, look.height);
    return style;
}

// The renderer of this process, kept open across the runs it takes.
bool rendererOpen = false;

void closeRenderer()
{
    if (rendererOpen)
        closeFrameRenderer();
    rendererOpen = false;
}

// The worker's side of every job: the renderer opened (once a process;
// closeRenderer closes it after its last run), the items [first, end)
// rendered in order and each handed to `use`. With `prime`, the item
// before the run (if any) is rendered first and handed to it; with
// `follow`, the item after it (`end`, if below `items`) last.
// `manyFrames`: the job has more than one item.
bool renderItems(int first, int end, bool manyFrames, const Look& look, const std::function<Shot(int)>& shotOf,
                 bool quiet, const std::function<bool(int, const Picture&, std::string&)>& use, std::string& error,
                 const std::function<void(const Picture&)>& prime = nullptr, int items = 0,
                 const std::function<void(const Picture&)>& follow = nullptr)
{
    if (!rendererOpen) {
        // The caption bar's face loads while the renderer opens (fontconfig
        // reads its configuration; the driver maps and relocates LLVM).
        if (look.caption)
            startCaptionBarFonts(look.width, look.height);
        rendererOpen = openFrameRenderer(manyFrames, error, pictureOfSize(look.width, look.height));
        std::string fontError;
        if (look.caption && !prepareCaptionBar(fontError)) {
            error = fontError;
            return false;
        }
        if (!rendererOpen)
            return false;
    }
    Picture picture;
    auto render = [&](int i) {
        if (!renderShot(shotOf(i), look, picture, error))
            return false;
        if (look.caption)
            paintCaptionBar(picture, shotOf(i));
        return true;
    };
    bool ok = true;
    if (prime && first > 0) {
        ok = render(first - 1);
        if (ok)
            prime(picture);
    }
    for (int i = first; ok && i < end; ++i) {
        ok = render(i) && use(i, picture, error);
        if (ok && !quiet && !framingNote().empty() && i == first)
            std::fprintf(stderr, "ambrel-export: note: %s\n", framingNote().c_str());
        noteItemDone();
    }
    if (ok && follow && end < items) {
        ok = render(end);
        if (ok)
            follow(picture);
    }
    return ok;
}

// Runs of frames for `workers` processes: one each, or with several
// processes four each (one at most for every eight frames), so that one whose runs
// go quickly takes on more and all end about together. Each run of an
// animation renders one frame more, the one before it (and, where its
// format asks, the one after it too).
int runCount(int items, int workers)
{
    return workers <= 1 ? 1 : std::max(workers, std::min(workers * 4, items / 8));
}

// A file for scratch data in $TMPDIR (else /tmp), removed from its folder
// at once: nothing stays behind, however the run ends. `path` is the name
// it had, for errors.
FILE* openScratchFile(std::string& path, std::string& error)
{
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/ambrel-export-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        error = "cannot make a temporary file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    unlink(path.c_str());
    FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        error = "cannot open the temporary file " + path + ": " + std::strerror(errno);
        close(fd);
    }
    return file;
}

// The round-half-up hundredths of a second in `units` of 1 / (60 fps) s.
long long centisecondsOf(long long units, int fps)
{
    const long long perSecond = static_cast<long long>(ticksPerSecond) * fps;
    return (units * 200 + perSecond) / (2 * perSecond);
}

} // namespace

std::vector<AnimationFrame> animationFrames(const std::vector<int>& steps, int fps, int holdCentiseconds)
{
    std::vector<AnimationFrame> frames;
    // Time in units of 1 / (60 fps) s: a tick is fps units, a frame 60.
    long long stepStart = 0;
    long long holds = 0;
    long long shownUntil = 0; // hundredths of a second, where the last frame ends
    for (int step : steps) {
        const int ticks = foldSteps[step].ticks;
        const long long length = static_cast<long long>(ticks) * fps;
        const int count = static_cast<int>((length + ticksPerSecond - 1) / ticksPerSecond);
        for (int j = 0; j < count; ++j) {
            const bool last = j == count - 1;
            const int tick = last ? ticks : std::min(ticks, j * ticksPerSecond / fps + 1);
            const long long end = stepStart + std::min(static_cast<long long>(j + 1) * ticksPerSecond, length);
            long long until = centisecondsOf(end, fps) + holds;
            if (last)
                until += holdCentiseconds;
            frames.push_back({{step, tick}, static_cast<int>(until - shownUntil)});
            shownUntil = until;
        }
        stepStart += length;
        holds += holdCentiseconds;
    }
    return frames;
}

// Past this many processes a job gains little (the whole lesson as a GIF:
// 0.50 s with 8, 0.44 s with 15) while each holds its own GL (about 30 MB).
const int defaultMostWorkers = 8;

int workerCount(const JobSettings& settings, int items)
{
    // Each process renders in one thread: more processes than processors
    // only share them, and each pays its start again (the lesson on 2
    // processors: 0.75 s with 2, 1.0 s with 8).
    const int cores = availableCores();
    const int wanted = settings.jobs > 0 ? std::min(settings.jobs, cores) : std::min(cores, defaultMostWorkers);
    return std::max(1, std::min({wanted, items, mostWorkers}));
}

bool checkOutputFile(const std::string& path, std::string& error)
{
    OutputFile file;
    if (!openOutputFile(file, path, error))
        return false;
    abandonOutputFile(file);
    return true;
}

bool exportStill(const Shot& shot, const Look& look, const JobSettings& settings, std::string& error)
{
    if (!checkOutputFile(settings.output, error))
        return false;
    const OutputFormat* format = outputFormatOf(settings.output);
    return runWorkers(
        1, 1, 1,
        [&](int, int first, int end, std::string& workError) {
            return renderItems(
                first, end, false, look, [&](int) { return shot; }, settings.quiet,
                [&](int, const Picture& picture, std::string& useError) {
                    return format->writePicture(settings.output, picture, look.background, useError);
                },
                workError);
        },
        progressFor(settings, look), error, nullptr, closeRenderer);
}

bool exportFrames(int step, const Look& look, const JobSettings& settings, std::string& error)
{
    if (look.caption && !prepareCaptionBar(error))
        return false;
    const std::string& folder = settings.output;
    // The topmost folder this run makes, if any: a run that fails removes
    // it whole, frames and all; in a folder that was there, the frames
    // written stay (each one whole).
    std::filesystem::path made;
    std::error_code code;
    for (std::filesystem::path p = std::filesystem::path(folder).lexically_normal(); !p.empty() && p != p.parent_path();
         p = p.parent_path()) {
        if (std::filesystem::exists(p, code))
            break;
        made = p;
    }
    std::filesystem::create_directories(folder, code);
    if (code || !std::filesystem::is_directory(folder)) {
        error = folder + ": " + (code ? code.message() : std::strerror(ENOTDIR));
        return false;
    }
    auto removeMade = [&] {
        if (!made.empty())
            std::filesystem::remove_all(made, code);
        return false;
    };
    std::vector<Shot> shots;
    for (int tick = 1; tick <= foldSteps[step].ticks; ++tick)
        shots.push_back({step, tick});
    auto pathOf = [&](const Shot& shot) {
        char name[64];
        std::snprintf(name, sizeof name, "step%d-%04d.png", shot.step, shot.tick);
        return (std::filesystem::path(folder) / name).string();
    };
    if (!checkOutputFile(pathOf(shots.front()), error))
        return removeMade();
    const OutputFormat* format = outputFormatOf(pathOf(shots.front()));
    const int count = static_cast<int>(shots.size());
    const int workers = workerCount(settings, count);
    shareFramingOf(&look);
    const bool ok = runWorkers(
        count, workers, runCount(count, workers),
        [&](int, int first, int end, std::string& workError) {
            return renderItems(
                first, end, true, look, [&](int i) { return shots[static_cast<size_t>(i)]; }, settings.quiet,
                [&](int i, const Picture& picture, std::string& useError) {
                    return format->writePicture(pathOf(shots[static_cast<size_t>(i)]), picture, look.background,
                                                useError);
                },
                workError);
        },
        progressFor(settings, look), error, nullptr, closeRenderer);
    shareFramingOf(nullptr);
    return ok || removeMade();
}

bool exportAnimation(const std::vector<AnimationFrame>& frames, const Look& look, const JobSettings& settings,
                     std::string& error, WorkerStats* stats)
{
    // The caption bar's face is found in each rendering process (see
    // renderItems), not here before they start.
    if (!checkOutputFile(settings.output, error))
        return false;
    const AnimationCodec& codec = *outputFormatOf(settings.output)->animation;
    const AnimationRuns cut = codec.runs(look.background);
    const int count = static_cast<int>(frames.size());
    const int workers = workerCount(settings, count);
    const int runs = runCount(count, workers);
    // One chunk a run, its file made before the children so that the
    // parent can read them after, and between each run and the next a
    // seam in memory the children share.
    std::vector<AnimationChunk> chunks(static_cast<size_t>(runs));
    const size_t seamBytes = sizeof(AnimationSeam) * static_cast<size_t>(runs);
    void* seamMemory = mmap(nullptr, seamBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (seamMemory == MAP_FAILED) {
        error = std::string("cannot share memory with the rendering processes: ") + std::strerror(errno);
        return false;
    }
    AnimationSeam* seams = new (seamMemory) AnimationSeam[static_cast<size_t>(runs)]();
    bool ok = true;
    for (size_t run = 0; run < chunks.size(); ++run) {
        AnimationChunk& chunk = chunks[run];
        chunk.seamBefore = run > 0 ? &seams[run - 1] : nullptr;
        chunk.seamAfter = run + 1 < chunks.size() ? &seams[run] : nullptr;
        chunk.file = ok ? openScratchFile(chunk.path, error) : nullptr;
        ok = chunk.file != nullptr;
        chunk.width = look.width;
        chunk.height = look.height;
        chunk.background = look.background;
        chunk.colour = look.colour;
    }
    auto shotOf = [&](int i) { return frames[static_cast<size_t>(i)].shot; };
    shareFramingOf(&look);
    ok = ok && runWorkers(
                   count, workers, runs,
                   [&](int run, int first, int end, std::string& workError) {
                       AnimationChunk& chunk = chunks[static_cast<size_t>(run)];
                       Picture following;
                       bool haveFollowing = false;
                       return renderItems(
                                  first, end, count > 1, look, shotOf, settings.quiet,
                                  [&](int i, const Picture& picture, std::string& useError) {
                                      return codec.addFrame(chunk, picture, frames[static_cast<size_t>(i)].delay,
                                                            useError);
                                  },
                                  workError, [&](const Picture& picture) { codec.prime(chunk, picture); }, count,
                                  cut.following ? std::function<void(const Picture&)>([&](const Picture& picture) {
                                      following = picture;
                                      haveFollowing = true;
                                  })
                                                : nullptr) &&
                              codec.endChunk(chunk, haveFollowing ? &following : nullptr, workError);
                   },
                   progressFor(settings, look), error, stats, closeRenderer);
    shareFramingOf(nullptr);
    ok = ok && codec.join(settings.output, look.width, look.height, look.background, chunks, error);
    for (AnimationChunk& chunk : chunks) {
        if (chunk.file != nullptr)
            std::fclose(chunk.file);
    }
    munmap(seamMemory, seamBytes);
    return ok;
}

bool renderOnly(const std::vector<AnimationFrame>& frames, const Look& look, const JobSettings& settings,
                std::string& error, WorkerStats* stats)
{
    const int count = static_cast<int>(frames.size());
    const int workers = workerCount(settings, count);
    shareFramingOf(&look);
    const bool ok = runWorkers(
        count, workers, runCount(count, workers),
        [&](int, int first, int end, std::string& workError) {
            return renderItems(
                first, end, count > 1, look, [&](int i) { return frames[static_cast<size_t>(i)].shot; }, true,
                [](int, const Picture&, std::string&) { return true; }, workError);
        },
        progressFor(settings, look), error, stats, closeRenderer);
    shareFramingOf(nullptr);
    return ok;
}

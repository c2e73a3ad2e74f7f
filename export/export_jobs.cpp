#include "export/export_jobs.h"

#include "export/caption_bar.h"
#include "export/output_formats.h"
#include "export/shared_memory.h"
#include "lesson/step_table.h"
#include "image/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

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

std::vector<AnimationFrame> animationFrames(const std::vector<int>& steps, int fps, int holdCentiseconds, int slowdown)
{
    std::vector<AnimationFrame> frames;
    // Time in units of 1 / (60 fps) s: a tick is slowdown x fps units, a
    // frame 60. Where a tick lasts longer than a frame, the frames that
    // show it are one frame of their summed length.
    const long long tickLength = static_cast<long long>(slowdown) * fps;
    long long stepStart = 0;
    long long holds = 0;
    long long shownUntil = 0; // hundredths of a second, where the last frame ends
    for (int step : steps) {
        const int ticks = foldSteps[step].ticks;
        const long long length = ticks * tickLength;
        const int count = static_cast<int>((length + ticksPerSecond - 1) / ticksPerSecond);
        for (int j = 0; j < count; ++j) {
            const bool last = j == count - 1;
            const int tick =
                last ? ticks : static_cast<int>(std::min<long long>(ticks, j * ticksPerSecond / tickLength + 1));
            const long long end = stepStart + std::min(static_cast<long long>(j + 1) * ticksPerSecond, length);
            long long until = centisecondsOf(end, fps) + holds;
            if (last)
                until += holdCentiseconds;
            const bool sameShot =
                !frames.empty() && j > 0 && frames.back().shot.step == step && frames.back().shot.tick == tick;
            if (sameShot)
                frames.back().delay += static_cast<int>(until - shownUntil);
            else
                frames.push_back({{step, tick}, static_cast<int>(until - shownUntil)});
            shownUntil = until;
        }
        stepStart += length;
        holds += holdCentiseconds;
    }
    return frames;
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
    PictureUse use;
    use.picture = [&](int, int, const Picture& picture, std::string& useError) {
        return format->writePicture(settings.output, picture, look.background, useError);
    };
    return runRenderJob({shot}, look, settings, use, error);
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
    // In slow motion each tick's picture is written `slowdown` times, the
    // files numbered on: file n shows tick (n + slowdown - 1) / slowdown.
    const int slowdown = std::max(1, settings.slowdown);
    auto pathOf = [&](int file) {
        char name[64];
        std::snprintf(name, sizeof name, "step%d-%04d.png", step, file);
        return (std::filesystem::path(folder) / name).string();
    };
    if (!checkOutputFile(pathOf(1), error))
        return removeMade();
    const OutputFormat* format = outputFormatOf(pathOf(1));
    PictureUse use;
    use.picture = [&](int, int i, const Picture& picture, std::string& useError) {
        for (int copy = 1; copy <= slowdown; ++copy) {
            if (!format->writePicture(pathOf(i * slowdown + copy), picture, look.background, useError))
                return false;
        }
        return true;
    };
    return runRenderJob(shots, look, settings, use, error) || removeMade();
}

bool exportAnimation(const std::vector<AnimationFrame>& frames, const Look& look, const JobSettings& settings,
                     std::string& error, WorkerStats* stats)
{
    if (!checkOutputFile(settings.output, error))
        return false;
    const AnimationCodec& codec = *outputFormatOf(settings.output)->animation;
    std::vector<Shot> shots;
    for (const AnimationFrame& frame : frames)
        shots.push_back(frame.shot);
    const int runs = renderRunCount(settings, static_cast<int>(shots.size()));
    // One chunk a run, its file made before the children so that the
    // parent can read them after, and between each run and the next a
    // seam in memory the children share.
    std::vector<AnimationChunk> chunks(static_cast<size_t>(runs));
    SharedMemory seamMemory;
    if (!seamMemory.map(sizeof(AnimationSeam) * static_cast<size_t>(runs), error))
        return false;
    AnimationSeam* seams = new (seamMemory.data()) AnimationSeam[static_cast<size_t>(runs)]();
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
    // The frame after a run, where the format asks for it, kept in the
    // process that renders the run until the run's end.
    Picture following;
    bool haveFollowing = false;
    PictureUse use;
    use.before = [&](int run, const Picture& picture) { codec.prime(chunks[static_cast<size_t>(run)], picture); };
    use.picture = [&](int run, int i, const Picture& picture, std::string& useError) {
        return codec.addFrame(chunks[static_cast<size_t>(run)], picture, frames[static_cast<size_t>(i)].delay,
                              useError);
    };
    if (codec.runs(look.background).following) {
        use.after = [&](int, const Picture& picture) {
            following = picture;
            haveFollowing = true;
        };
    }
    use.endRun = [&](int run, std::string& useError) {
        const bool ended =
            codec.endChunk(chunks[static_cast<size_t>(run)], haveFollowing ? &following : nullptr, useError);
        haveFollowing = false;
        return ended;
    };
    ok = ok && runRenderJob(shots, look, settings, use, error, stats);
    ok = ok && codec.join(settings.output, look.width, look.height, look.background, chunks, error);
    for (AnimationChunk& chunk : chunks) {
        if (chunk.file != nullptr)
            std::fclose(chunk.file);
    }
    return ok;
}

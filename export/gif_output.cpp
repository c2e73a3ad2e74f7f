#include "export/gif_output.h"

#include "export/gif_blocks.h"
#include "export/gif_codes.h"
#include "export/gif_frame_coder.h"
#include "export/gif_palette.h"
#include "image/output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include <unistd.h>

namespace {

// What a run hands to the next through their seam: the rectangle cleared
// after its last frame (left, top, width, height; none when the frame is
// kept), on which the next run's first frames depend.
const size_t seamNumbers = 4;

// The longest stretch of one value a held frame packs into one run.
const size_t longestPackedRun = 65535;

// A run's state between the coder's calls, in the process that codes it.
struct GifRun final : AnimationCoderState {
    std::vector<uint8_t> previous; // the last frame added, as palette indices
    std::vector<uint8_t> current;
    std::vector<uint8_t> previousPicture; // the last frame added as it was drawn (RGBA)
    bool havePrevious = false;
    int waitingDelay = -1;      // the last frame's, while it waits for the one after it
    std::vector<uint8_t> shown; // what a viewer shows before the frame that waits
    bool haveShown = false;
    // Frames that cannot be coded until the run before has ended (packed),
    // and what is coded after them meanwhile.
    std::vector<std::vector<uint8_t>> held;
    std::vector<int> heldDelays;
    std::vector<uint8_t> after;
    std::vector<int> state;    // what the seam after the run is to hand on, once known
    std::vector<uint8_t> work; // the blocks of the frame being coded
    FrameScratch scratch;
};

// The chunk's run, made at the coder's first call for it.
GifRun& runOf(AnimationChunk& chunk)
{
    if (chunk.coder == nullptr)
        chunk.coder = std::make_unique<GifRun>();
    return static_cast<GifRun&>(*chunk.coder);
}

bool writeBytes(FILE* file, const std::vector<uint8_t>& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// On a transparent background each run is handed the frame after it: a
// frame's disposal depends on the next.
AnimationRuns gifRuns(Background background)
{
    return {background == Background::transparent};
}

void primeGif(AnimationChunk& chunk, const Picture& picture)
{
    GifRun& run = runOf(chunk);
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    run.previousPicture.clear();
    indexPicture(picture, palette, chunk.colour, run.previousPicture, {}, run.previous);
    run.havePrevious = true;
}

// A frame's indices packed as runs (the value, then the count in two
// bytes), to be held until it can be coded.
void packFrame(const std::vector<uint8_t>& indices, std::vector<uint8_t>& packed)
{
    packed.clear();
    for (size_t i = 0; i < indices.size();) {
        size_t n = 1;
        while (n < longestPackedRun && i + n < indices.size() && indices[i + n] == indices[i])
            ++n;
        packed.insert(packed.end(), {indices[i], static_cast<uint8_t>(n & 0xff), static_cast<uint8_t>(n >> 8)});
        i += n;
    }
}

void unpackFrame(const std::vector<uint8_t>& packed, std::vector<uint8_t>& indices)
{
    indices.clear();
    for (size_t i = 0; i + 2 < packed.size(); i += 3)
        indices.insert(indices.end(), static_cast<size_t>(packed[i + 1] | (packed[i + 2] << 8)), packed[i]);
}

bool writeToChunk(AnimationChunk& chunk, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (!writeBytes(chunk.file, bytes)) {
        error = "cannot write " + chunk.path + " (a part of the GIF): " + std::strerror(errno);
        return false;
    }
    return true;
}

// What the viewer shows after a frame coded as `coded`: the frame, and
// nothing where it is cleared. Recorded as the state the run hands on.
void showCodedFrame(const AnimationChunk& chunk, GifRun& run, const GifPalette& palette,
                    const std::vector<uint8_t>& frame, const CodedFrame& coded)
{
    run.shown = frame;
    run.haveShown = true;
    const GifRectangle cleared = coded.cleared ? coded.area : GifRectangle{};
    clearRectangle(run.shown, chunk.width, cleared, static_cast<uint8_t>(palette.transparent));
    run.state = {cleared.left, cleared.top, cleared.width, cleared.height};
}

// The frame waiting in `run.previous` (on a transparent background),
// now that the one after it is known (`next`, or null at the end), coded
// over what the viewer shows: into the chunk, or after the frames held.
bool codeWaitingFrame(AnimationChunk& chunk, GifRun& run, const GifPalette& palette, const uint8_t* next,
                      std::string& error)
{
    run.work.clear();
    const CodedFrame coded =
        codeFrame(palette, chunk.width, chunk.height, run.shown.empty() ? nullptr : run.shown.data(),
                  run.previous.data(), next, run.waitingDelay, run.scratch, run.work);
    run.waitingDelay = -1;
    showCodedFrame(chunk, run, palette, run.previous, coded);
    if (!run.held.empty()) {
        run.after.insert(run.after.end(), run.work.begin(), run.work.end());
        return true;
    }
    return writeToChunk(chunk, run.work, error);
}

void publishState(const AnimationChunk& chunk, const GifRun& run)
{
    if (chunk.seamAfter == nullptr)
        return;
    for (size_t i = 0; i < run.state.size() && i < std::size(chunk.seamAfter->data); ++i)
        chunk.seamAfter->data[i] = run.state[i];
    chunk.seamAfter->ready.store(1, std::memory_order_release);
}

// The state the run before handed on (waiting for it to end).
std::vector<int> stateBefore(const AnimationChunk& chunk)
{
    while (chunk.seamBefore->ready.load(std::memory_order_acquire) == 0)
        usleep(200);
    return std::vector<int>(chunk.seamBefore->data, chunk.seamBefore->data + seamNumbers);
}

bool addGifFrame(AnimationChunk& chunk, const Picture& picture, int delay, std::string& error)
{
    GifRun& run = runOf(chunk);
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    indexPicture(picture, palette, chunk.colour, run.previousPicture, run.previous, run.current);
    const bool transparentBackground = palette.transparent >= 0;
    const uint8_t nothing = static_cast<uint8_t>(palette.transparent);
    if (!transparentBackground) {
        run.work.clear();
        codeFrame(palette, chunk.width, chunk.height, run.havePrevious ? run.previous.data() : nullptr,
                  run.current.data(), nullptr, delay, run.scratch, run.work);
        if (!writeToChunk(chunk, run.work, error))
            return false;
    } else if (run.waitingDelay >= 0 && run.haveShown) {
        if (!codeWaitingFrame(chunk, run, palette, run.current.data(), error))
            return false;
    } else if (!run.havePrevious) {
        // The animation's first frame: whole, over nothing.
        run.shown.clear();
        run.haveShown = true;
    } else {
        // The frame before this one is cleared after it, with a rectangle
        // that depends on the frames before it: until the run before ends
        // and says which, this frame and those after it up to one that is
        // not cleared are held. After a frame that is not cleared the
        // viewer shows that frame.
        const bool cleared =
            drawnRectangle(run.previous.data(), run.current.data(), nothing, chunk.width, chunk.height).width > 0;
        if (run.held.empty() && cleared) {
            run.held.emplace_back();
            packFrame(run.previous, run.held.back());
        }
        if (!run.held.empty()) {
            run.held.emplace_back();
            packFrame(run.current, run.held.back());
        }
        if (!cleared) {
            run.shown = run.previous;
            run.haveShown = true;
        }
    }
    run.previous.swap(run.current);
    run.havePrevious = true;
    if (transparentBackground) {
        run.waitingDelay = delay;
        if (!run.held.empty() && !run.haveShown)
            run.heldDelays.push_back(delay);
    }
    return true;
}

// The frames held (on a transparent background), now that the run before
// has ended and said what the viewer shows after it (`before`: the
// rectangle cleared after the frame before this run, if any). Each
// frame's rectangle depends on those before it, its coding on nothing
// after it: the rectangles come first, so that with `handOn` what the
// viewer shows after them goes to the run after before they are coded
// (a stretch of cleared frames over several runs waits one run for
// another that long only).
bool codeHeldFrames(AnimationChunk& chunk, GifRun& run, const GifPalette& palette, const std::vector<int>& before,
                    bool handOn, std::string& error)
{
    std::vector<uint8_t> frame, next;
    auto startShowing = [&] {
        unpackFrame(run.held[0], run.shown);
        clearRectangle(run.shown, chunk.width, {before[0], before[1], before[2], before[3]},
                       static_cast<uint8_t>(palette.transparent));
        unpackFrame(run.held[1], frame);
    };
    std::vector<CodedFrame> areas;
    startShowing();
    for (size_t i = 0; i < run.heldDelays.size(); ++i) {
        const bool haveNext = i + 2 < run.held.size();
        if (haveNext)
            unpackFrame(run.held[i + 2], next);
        areas.push_back(frameArea(palette, chunk.width, chunk.height, run.shown.data(), frame.data(),
                                  haveNext ? next.data() : nullptr));
        showCodedFrame(chunk, run, palette, frame, areas.back());
        frame.swap(next);
    }
    if (handOn)
        publishState(chunk, run);
    startShowing();
    for (size_t i = 0; i < run.heldDelays.size(); ++i) {
        run.work.clear();
        codeFrameIn(palette, chunk.width, run.shown.data(), frame.data(), areas[i], run.heldDelays[i], run.scratch,
                    run.work);
        showCodedFrame(chunk, run, palette, frame, areas[i]);
        if (!writeToChunk(chunk, run.work, error))
            return false;
        if (i + 2 < run.held.size())
            unpackFrame(run.held[i + 2], frame);
    }
    return writeToChunk(chunk, run.after, error);
}

bool finishRun(AnimationChunk& chunk, GifRun& run, const Picture* following, std::string& error)
{
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    if (run.waitingDelay >= 0) {
        if (following != nullptr)
            indexPicture(*following, palette, chunk.colour, run.previousPicture, run.previous, run.current);
        const uint8_t* next = following != nullptr ? run.current.data() : nullptr;
        if (run.haveShown) {
            if (!codeWaitingFrame(chunk, run, palette, next, error))
                return false;
        } else if (next != nullptr) {
            run.held.emplace_back();
            packFrame(run.current, run.held.back());
        }
    }
    if (palette.transparent >= 0) {
        // What the viewer shows after the run is handed on as soon as it
        // is known: after its last frame, coded here, or, where every
        // frame is held, after those; a run with no frame hands on what
        // it was handed.
        const bool known = !run.state.empty();
        if (known)
            publishState(chunk, run);
        if (!run.heldDelays.empty() || !known) {
            const std::vector<int> before =
                chunk.seamBefore != nullptr ? stateBefore(chunk) : std::vector<int>(seamNumbers, 0);
            if (run.heldDelays.empty()) {
                run.state = before;
                publishState(chunk, run);
            } else if (!codeHeldFrames(chunk, run, palette, before, !known, error)) {
                return false;
            }
        }
    }
    if (std::fflush(chunk.file) != 0 || std::ferror(chunk.file)) {
        error = "cannot write " + chunk.path + " (a part of the GIF): " + std::strerror(errno);
        return false;
    }
    return true;
}

// The run's end; its state goes with it.
bool endGifChunk(AnimationChunk& chunk, const Picture* following, std::string& error)
{
    const bool ok = finishRun(chunk, runOf(chunk), following, error);
    chunk.coder.reset();
    return ok;
}

bool joinGif(const std::string& path, int width, int height, Background background,
             const std::vector<AnimationChunk>& chunks, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    // Every chunk has the look's paper colour.
    const PaperColour colour = chunks.empty() ? PaperColour() : chunks.front().colour;
    std::vector<uint8_t> head;
    putGifHead(head, width, height, paletteOf(background, colour));
    bool ok = writeBytes(out.stream, head);
    int readError = 0;
    std::string failedPart;
    std::vector<char> buffer(1 << 16);
    for (const AnimationChunk& chunk : chunks) {
        if (!ok)
            break;
        std::rewind(chunk.file);
        size_t got;
        while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), chunk.file)) > 0)
            ok = std::fwrite(buffer.data(), 1, got, out.stream) == got;
        if (ok && std::ferror(chunk.file)) {
            ok = false;
            readError = errno;
            failedPart = chunk.path;
        }
    }
    ok = ok && std::fputc(gifTrailer, out.stream) != EOF;
    if (!ok) {
        const int reason = failedPart.empty() ? errno : readError;
        abandonOutputFile(out);
        error = failedPart.empty() ? "cannot write " + path + ": " + std::strerror(reason != 0 ? reason : EIO)
                                   : "cannot read " + failedPart + " (a part of the GIF): " + std::strerror(reason);
        return false;
    }
    return commitOutputFile(out, error);
}

} // namespace

const AnimationCodec gifCodec = {gifRuns, primeGif, addGifFrame, endGifChunk, joinGif};

#include "export/render_job.h"

#include "export/caption_bar.h"
#include "export/frame_render.h"

#include <algorithm>
#include <cstdio>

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

// This process's renderer opened for pictures in `look`, and the caption
// bar's face where the look has the bar. The face loads while the renderer
// opens (fontconfig reads its configuration; the driver maps and
// relocates LLVM), in each rendering process rather than in the parent
// before it forks.
bool openRenderer(const Look& look, bool manyFrames, std::string& error)
{
    if (look.caption)
        startCaptionBarFonts(look.width, look.height);
    rendererOpen = openFrameRenderer(manyFrames, error, pictureOfSize(look.width, look.height));
    std::string fontError;
    if (look.caption && !prepareCaptionBar(fontError)) {
        error = fontError;
        return false;
    }
    return rendererOpen;
}

// The run `run`, the shots [first, end): each rendered in order and handed
// to `use`, with the picture before the run and the one after it where
// `use` asks for them.
bool renderRun(int run, int first, int end, const std::vector<Shot>& shots, const Look& look, bool quiet,
               const PictureUse& use, std::string& error)
{
    const int items = static_cast<int>(shots.size());
    if (!rendererOpen && !openRenderer(look, items > 1, error))
        return false;
    Picture picture;
    auto render = [&](int i) {
        const Shot& shot = shots[static_cast<size_t>(i)];
        if (!renderShot(shot, look, picture, error))
            return false;
        if (look.caption)
            paintCaptionBar(picture, shot);
        return true;
    };
    bool ok = true;
    if (use.before && first > 0) {
        ok = render(first - 1);
        if (ok)
            use.before(run, picture);
    }
    for (int i = first; ok && i < end; ++i) {
        ok = render(i) && use.picture(run, i, picture, error);
        if (ok && !quiet && !framingNote().empty() && i == first)
            std::fprintf(stderr, "ambrel-export: note: %s\n", framingNote().c_str());
        noteItemDone();
    }
    if (ok && use.after && end < items) {
        ok = render(end);
        if (ok)
            use.after(run, picture);
    }
    return ok && (!use.endRun || use.endRun(run, error));
}

// Runs of frames for `workers` processes: one each, or with several
// processes four each (one at most for every eight frames), so that one
// whose runs go quickly takes on more and all end about together.
int runCount(int items, int workers)
{
    return workers <= 1 ? 1 : std::max(workers, std::min(workers * 4, items / 8));
}

// Past this many processes a job gains little while each holds its own GL
// (docs/performance.md has the figures).
const int defaultMostWorkers = 8;

} // namespace

int workerCount(const JobSettings& settings, int items)
{
    // Each process renders in one thread: more processes than processors
    // only share them, and each pays its start again.
    const int cores = availableCores();
    const int wanted = settings.jobs > 0 ? std::min(settings.jobs, cores) : std::min(cores, defaultMostWorkers);
    return std::max(1, std::min({wanted, items, mostWorkers}));
}

int renderRunCount(const JobSettings& settings, int items)
{
    return runCount(items, workerCount(settings, items));
}

bool runRenderJob(const std::vector<Shot>& shots, const Look& look, const JobSettings& settings, const PictureUse& use,
                  std::string& error, WorkerStats* stats)
{
    const int count = static_cast<int>(shots.size());
    const int workers = workerCount(settings, count);
    shareFramingOf(&look);
    const bool ok = runWorkers(
        count, workers, runCount(count, workers),
        [&](int run, int first, int end, std::string& workError) {
            return renderRun(run, first, end, shots, look, settings.quiet, use, workError);
        },
        progressFor(settings, look), error, stats, closeRenderer);
    shareFramingOf(nullptr);
    return ok;
}

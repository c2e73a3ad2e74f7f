// A render job: pictures of the lesson rendered in the rendering
// processes (workers.h), each handed to what the job makes of it as it is
// drawn. The exports (a still, frames, an animation) and the benchmark's
// rendering alone are such jobs; the sheet renders panels of its own.
#pragma once

#include "export/picture.h"
#include "export/workers.h"

#include <functional>
#include <string>
#include <vector>

struct JobSettings {
    std::string output;
    bool quiet = false;
    int jobs = 0;     // rendering processes; 0: one per core
    int slowdown = 1; // animation and frames: each tick shown 1, 2, 4 or 8 times as long
};

// The number of processes a job of `items` uses.
int workerCount(const JobSettings& settings, int items);

// The number of runs a render job of `items` is split into (runWorkers'
// runs: one for each process, or with several processes about four each).
int renderRunCount(const JobSettings& settings, int items);

// What a job makes of the pictures of each run, in the process that
// renders them. `run` is the run's number (below renderRunCount), `item`
// the picture's place in the job's shots.
struct PictureUse {
    // Each picture of the run, in order; false with a one-line error.
    std::function<bool(int run, int item, const Picture& picture, std::string& error)> picture;
    // Where given: the picture before the run's first, handed over first
    // (not for the first run).
    std::function<void(int run, const Picture& picture)> before;
    // Where given: the picture after the run's last, handed over last (not
    // for the last run).
    std::function<void(int run, const Picture& picture)> after;
    // Where given: the run's end, after its pictures; false with a
    // one-line error.
    std::function<bool(int run, std::string& error)> endRun;
};

// Renders `shots` in `look` (the caption bar painted where the look has
// one) over the job's processes, one process's renderer kept open across
// the runs it takes, the framing measured by the processes together, and
// hands each picture to `use`. The progress is shown unless
// settings.quiet. False with the job's first one-line error; `stats` may
// be null.
bool runRenderJob(const std::vector<Shot>& shots, const Look& look, const JobSettings& settings, const PictureUse& use,
                  std::string& error, WorkerStats* stats = nullptr);

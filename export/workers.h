// Rendering in parallel: the lesson's state is global to a process, so a
// job of many frames is split into runs of consecutive items, each done by
// its own child process with its own GL context. The parent renders
// nothing; it watches the children, draws the progress bar and collects
// the first error.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgressStyle {
    bool show = false;  // progress on stderr (a terminal, and not --quiet)
    bool plain = false; // a line now and then, for a terminal that
                        // cannot take the bar's control codes (TERM=dumb)
    const char* unit = "frames";
    std::string what = "the pictures"; // what the job makes, for a shortage of memory
};

// The progress a job of `unit` shows: on a terminal unless `quiet`; the
// bar, or plain lines where TERM is unset or dumb.
ProgressStyle progressStyle(bool quiet, const char* unit);

// The progress bar's line for a terminal of `columns` columns: the bar
// and the figures, the bar shorter on a narrow terminal and left out where
// even a short one would not fit, so that the line never wraps.
std::string progressBar(int done, int items, double seconds, const char* unit, int columns);

struct WorkerStats {
    double seconds = 0.0;            // from the first fork to the last exit
    std::vector<long> peakKilobytes; // each child's peak resident set
    // Each child's proportional set at its end: its resident pages, those
    // shared with other processes (Mesa's libraries) divided among them.
    std::vector<long> proportionalKilobytes;
};

// The most children a job is split into.
const int mostWorkers = 64;

// "not enough memory for WHAT (WHY)": the one error of every way memory
// runs out, in any process.
std::string memoryShortage(const std::string& what, const std::string& why);

// The address-space limit (ulimit -v) in MiB, 0 when there is none.
long addressSpaceLimitMegabytes();
// Under such a limit, whether `bytes` more could be mapped now (always
// true without one: the system then promises memory it may not have).
bool addressSpaceLeftFor(size_t bytes);

// The number of processors this process may run on.
int availableCores();

// Runs work(run, first, end) for the items [first, end) of each of `runs`
// runs of consecutive items (see firstItemOf), in `workers` child
// processes: each child takes the next run no child has taken, so one
// whose runs go quickly takes more of them. `finish`, if given, is called
// in each child after its last run (to close what it kept open across its
// runs). A child's work returns false with a one-line error; the first
// error stops the other children and is returned. The children's standard
// error goes to the parent: their own lines ("ambrel-export: ...") are
// passed on once each, the platform's reason ("ambrel: ...") is put beside
// the error of the child that failed, and a library's words beside that
// of a child that died; nothing else of it is shown. `stats` may be null.
// It returns once every child's work is done, without waiting for the
// children to end; those are reaped at the next call, or by
// reapFinishedWorkers.
bool runWorkers(int items, int workers, int runs,
                const std::function<bool(int run, int first, int end, std::string& error)>& work,
                const ProgressStyle& progress, std::string& error, WorkerStats* stats = nullptr,
                const std::function<void()>& finish = nullptr);

// Waits for the children of the last runWorkers to end (their system
// figures, such as getrusage's RUSAGE_CHILDREN, then count them).
void reapFinishedWorkers();

// Inside a job's child: its number (from 0) and the number of the job's
// children; 0 and 1 outside a job.
int workerNumber();
int workerTotal();

// Inside a job's child: whether another child's failure has stopped the job.
bool jobFailed();

// The most samples of a shared measurement, and the most bytes of the
// result of one.
const int mostSharedSamples = 4096;
const size_t mostResultBytes = 64;

// A measurement over `samples` samples that every child of a job needs
// whole (the box that frames every picture), shared among the children:
// each takes the next sample no child has taken and measure(sample, result)
// writes that sample's `resultBytes` (zeroed at first); once every sample
// has its result, `results` holds them all, in the samples' order, in
// every child. A child that has measured a sample and finds them all taken
// measures again one that another child is still on, and the first result
// of a sample is the one kept: a child slow at its first sample (its
// renderer compiling what the measurement draws) holds up no other. So a
// sample must measure the same in every child. False with no results
// outside a job, for a second measurement in the same job, past
// mostSharedSamples or mostResultBytes (the caller then measures the whole
// itself), or when a measurement or the job failed.
bool shareMeasurement(int samples, size_t resultBytes, const std::function<bool(int sample, void* result)>& measure,
                      std::vector<std::vector<unsigned char>>& results);

// Called by a child's work after each item it finished, for the bar.
void noteItemDone();

// The first item of run `run` of `runs` over `items`: the runs grow
// shorter from the first to the last.
int firstItemOf(int run, int runs, int items);

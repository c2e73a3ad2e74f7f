/*
 * Picks a slot length from the refresh rate, then turns clock readings into presentation times,
 * with the caller's FrameSchedule carrying the deadline from call to call.
 */
#include "platform/frame_schedule.h"

#include <cstdlib>
#include <cstring>

int64_t framePeriodFor(int refreshHz, bool swapWaitsForRefresh)
{
    if (refreshHz <= 0)
        refreshHz = 60;
    const int64_t refreshNs = 1000000000 / refreshHz;
    // At 60 Hz both divisions truncate to 16666666, so the strict comparison yields 0, no pacing.
    if (swapWaitsForRefresh)
        return refreshNs < lessonTickNs ? lessonTickNs : 0;
    return refreshNs < lessonTickNs ? lessonTickNs : refreshNs;
}

bool framePacingWanted()
{
    const char* mode = std::getenv("vblank_mode");
    return mode == nullptr || std::strcmp(mode, "0") != 0;
}

int64_t scheduleFrame(FrameSchedule& schedule, int64_t nowNs, bool afterInput)
{
    if (schedule.periodNs <= 0)
        return nowNs;
    const int64_t slotStart = schedule.deadlineNs - schedule.periodNs;
    int64_t presentNs = nowNs;
    if (schedule.deadlineNs == 0 || nowNs > schedule.deadlineNs + schedule.periodNs)
        schedule.deadlineNs = nowNs;
    else if (afterInput && nowNs < slotStart)
        presentNs = slotStart;
    else if (!afterInput && nowNs < schedule.deadlineNs)
        presentNs = schedule.deadlineNs;
    // Unless restarted above, this counts from the old deadline, so slight lateness does not add
    // up: period 16, deadline 100, now 110 presents at 110, next deadline 116.
    schedule.deadlineNs += schedule.periodNs;
    return presentNs;
}

#include "app/frame_pacing.h"

#include "platform/frame_schedule.h"
#include "platform/win32.h"

#include <cstdio>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

bool started = false;
HANDLE timer = nullptr;
LARGE_INTEGER frequency;
FrameSchedule schedule = {0, 0};

int64_t nowNs()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const int64_t seconds = count.QuadPart / frequency.QuadPart;
    const int64_t rest = count.QuadPart % frequency.QuadPart;
    return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}

// A high-resolution timer where Windows has one (10, version 1803 on);
// elsewhere the ordinary one, which keeps to the system's timer tick.
void startPacing()
{
    started = true;
    if (!framePacingWanted())
        return;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        // No clock to keep a schedule by: frames as fast as the swap lets
        // them, and the reason where a console can see it.
        std::fprintf(stderr, "ambrel: no performance counter (error %lu): frames are not paced\n",
                     static_cast<unsigned long>(GetLastError()));
        return;
    }
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (timer == nullptr)
        std::fprintf(stderr, "ambrel: no waitable timer (error %lu): frames wait in Sleep instead\n",
                     static_cast<unsigned long>(GetLastError()));
    schedule.periodNs = lessonTickNs;
}

void sleepUntil(int64_t whenNs)
{
    const int64_t waitNs = whenNs - nowNs();
    if (waitNs <= 0)
        return;
    LARGE_INTEGER due;
    due.QuadPart = -(waitNs / 100); // relative, in 100 ns units
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    else
        Sleep(static_cast<DWORD>((waitNs + 999999) / 1000000)); // whole milliseconds, never early
}

} // namespace

void waitForFrameSlot()
{
    if (!started)
        startPacing();
    if (schedule.periodNs > 0)
        sleepUntil(scheduleFrame(schedule, nowNs(), false));
}

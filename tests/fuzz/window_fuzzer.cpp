// libFuzzer target: random window-message streams and frames fed to the
// real program on the headless backend.
//
// WinMain runs on a thread of its own for the whole fuzzing session, so
// that an input costs frames, not a new window and GL context: at every
// frame boundary (the headless backend's frame observer) the program
// thread checks the invariants below, then posts the next records of the
// current input, or waits for the next input. An input that ends the loop
// (Esc, close, quit) lets WinMain return; it is started again for the next
// input. Each input starts from the lesson's start state.
//
// Input: a sequence of records, one operation byte each and its operands:
//   key down / key up    one byte: a key of the lesson (< 128) or that raw code
//   wide key down / up   eight bytes: any wParam
//   WM_SIZE              four bytes of lParam (sizes 0 to 65535)
//   WM_ACTIVATE          four bytes of wParam (high word: minimized)
//   WM_SYSCOMMAND        one byte: a system command, or four bytes of any wParam
//   mouse                five bytes: WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP (by the
//                        first), the buttons held, and a signed 8-bit move in x and y
//   WM_CLOSE, quit, minimize, restore
//   frames               one byte: 1 to 4 frames, or 128 to 512 minimized, before the next record
//
// Invariants, after every frame: stepIndex in 0..9; viewYaw and viewPitch
// in -359..359; the keys held exactly as the key messages left them, and
// the key table the same but for a tap (held for its one frame), a press
// waiting for its frame, and F1 (cleared by the switch); every step's record is one of the states of its timeline
// (the records after ticks 0 to foldSteps[k].ticks), the current step's
// the one of stepTick; the slowdown in 0..3; no drag without the capture. Writes outside any
// global are AddressSanitizer's to catch.
#include "app/render_window.h"
#include "app/window_proc.h"
#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/step_table.h"
#include "lesson/steps.h"
#include "platform/headless/headless.h"
#include "platform/internal.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The user's remembered settings never change a run of the program here.
char noSettingsCommandLine[] = "--no-settings";

// --- The steps' records and their timelines ------------------------------------

struct StepRecordView {
    void* record;
    size_t size;
};

const StepRecordView stepRecords[foldStepCount + 1] = {
    {nullptr, 0},
    {&Step1Anim, sizeof Step1Anim},
    {&Step2Anim, sizeof Step2Anim},
    {&Step3Anim, sizeof Step3Anim},
    {&Step4Anim, sizeof Step4Anim},
    {&Step5Anim, sizeof Step5Anim},
    {&Step6Anim, sizeof Step6Anim},
    {&Step7Anim, sizeof Step7Anim},
    {&Step8Anim, sizeof Step8Anim},
    {&Step9Anim, sizeof Step9Anim},
};

// timelines[k][t]: the bytes of step k's record after tick t.
std::vector<std::vector<uint8_t>> timelines[foldStepCount + 1];
int lastTick[foldStepCount + 1];

void recordTimelines()
{
    for (int k = 1; k <= foldStepCount; ++k) {
        const StepRecordView& view = stepRecords[k];
        const auto bytes = [&view] {
            const uint8_t* p = static_cast<const uint8_t*>(view.record);
            return std::vector<uint8_t>(p, p + view.size);
        };
        foldSteps[k].start();
        timelines[k].push_back(bytes());
        for (int t = 1; t <= foldSteps[k].ticks; ++t) {
            foldSteps[k].advance();
            timelines[k].push_back(bytes());
        }
        std::memset(view.record, 0, view.size);
    }
    stepIndex = 0;
}

// Where in its timeline step k's record is, or -1.
int tickOf(int k)
{
    const StepRecordView& view = stepRecords[k];
    const std::vector<std::vector<uint8_t>>& timeline = timelines[k];
    const int n = static_cast<int>(timeline.size());
    // Mostly the same tick as last frame or the next one.
    for (int i = 0; i < n; ++i) {
        const int t = (lastTick[k] + i) % n;
        if (std::memcmp(timeline[static_cast<size_t>(t)].data(), view.record, view.size) == 0)
            return lastTick[k] = t;
    }
    return -1;
}

// --- Invariants ----------------------------------------------------------------------

bool expectedKeys[256];

[[noreturn]] void broken(const char* what, long value)
{
    std::fprintf(stderr, "window_fuzzer: invariant broken: %s (%ld)\n", what, value);
    std::abort();
}

void checkInvariants()
{
    if (stepIndex < 0 || stepIndex > foldStepCount)
        broken("stepIndex outside 0..9", stepIndex);
    if (viewYaw < -359 || viewYaw > 359)
        broken("viewYaw outside -359..359", viewYaw);
    if (viewPitch < -359 || viewPitch > 359)
        broken("viewPitch outside -359..359", viewPitch);
    // The keys are down as the key messages left them. The frames see them
    // so, but for a tap, seen held for one frame, a press that waits for a
    // frame to see it (after a frame that saw the key up), and F1, which
    // the switch clears.
    for (int key = 0; key < 256; ++key) {
        if (keyHeld[key] != expectedKeys[key])
            broken("the keys held differ from the key messages at this code", key);
        if (keyDown[key] && !keyHeld[key] && keyTaps[key] != keyTapReleased)
            broken("a key up is seen held beyond its tap's frame at this code", key);
        if (!keyDown[key] && keyHeld[key] && keyWaiting[key] == 0 && key != VK_F1)
            broken("a key down is seen up with no press waiting at this code", key);
    }
    for (int k = 1; k <= foldStepCount; ++k) {
        const int tick = tickOf(k);
        if (tick < 0)
            broken("a step record left its timeline; step", k);
        // A record can match an earlier tick where the timeline holds still.
        if (k == stepIndex && std::memcmp(timelines[k][static_cast<size_t>(stepTick)].data(), stepRecords[k].record,
                                          stepRecords[k].size) != 0)
            broken("the current step's record is not the one of its tick count", stepTick);
    }
    if (stepIndex > 0 && (stepTick < 1 || stepTick > foldSteps[stepIndex].ticks))
        broken("the current step's tick count is outside its timeline", stepTick);
    if (lessonSlowdown < 0 || lessonSlowdown > slowestSlowdown)
        broken("the slowdown is outside 0..3", lessonSlowdown);
    if (dragging && GetCapture() == nullptr)
        broken("a drag without the mouse capture", 0);
}

// --- Records of an input ----------------------------------------------------------------

// Operations by the value of their byte. Those that end the loop or make a
// new window (close, quit, Esc, F1) have few values: each costs a new GL
// context, and most inputs should cost frames only.
enum Operation {
    keyDownOp,
    keyUpOp,
    wideKeyDownOp,
    wideKeyUpOp,
    mouseOp,
    sizeOp,
    activateOp,
    sysCommandOp,
    closeOp,
    quitOp,
    minimizeOp,
    restoreOp,
    framesOp
};

struct OperationRange {
    uint8_t last; // the operation of byte values up to this one
    Operation op;
};

const OperationRange operations[] = {
    {79, keyDownOp},   {159, keyUpOp},    {169, wideKeyDownOp}, {179, wideKeyUpOp}, {189, mouseOp},
    {199, sizeOp},     {214, activateOp}, {229, sysCommandOp},  {231, closeOp},     {233, quitOp},
    {239, minimizeOp}, {245, restoreOp},  {255, framesOp},
};

Operation operationOf(uint8_t b)
{
    for (const OperationRange& range : operations) {
        if (b <= range.last)
            return range.op;
    }
    return framesOp;
}

// Frames are drawn into a small client area: the program's projection
// follows WM_SIZE whatever the size, and small frames keep inputs fast.
const int clientWidth = 64;
const int clientHeight = 48;

// Key bytes below 128 name the lesson's keys, F1 and Esc only on the last
// eight values; from 128 on the byte is the code itself.
const uint8_t lessonKeys[] = {
    '0',         '1',         '2',     '3',           '4',           '5',          '6',          '7',      '8',
    '9',         'R',         VK_LEFT, VK_RIGHT,      VK_UP,         VK_DOWN,      VK_MENU,      VK_SPACE, VK_OEM_MINUS,
    VK_SUBTRACT, VK_OEM_PLUS, VK_ADD,  VK_OEM_PERIOD, VK_OEM_PERIOD, VK_OEM_COMMA, VK_OEM_COMMA, VK_BACK};

const WPARAM systemCommands[] = {SC_SCREENSAVE, SC_MONITORPOWER, SC_MINIMIZE,     SC_RESTORE,
                                 SC_KEYMENU,    SC_SCREENSAVE,   SC_MONITORPOWER, SC_CLOSE};

// At most this many frames and messages per input, so every input is quick.
const int framesPerInput = 512;
const int messagesPerFrame = 64;

struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint64_t take(int bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | (at < size ? data[at++] : 0);
        return value;
    }
};

WPARAM keyCode(Reader& in)
{
    const uint8_t b = static_cast<uint8_t>(in.take(1));
    if (b >= 128)
        return b;
    if (b >= 124)
        return VK_ESCAPE;
    if (b >= 120)
        return VK_F1;
    return lessonKeys[b % sizeof lessonKeys];
}

void postKey(bool down, WPARAM key)
{
    if (key < 256)
        expectedKeys[key] = down;
    if (down)
        headlessKeyDown(key);
    else
        headlessKeyUp(key);
}

// The pointer walks from the middle of the client area by the moves read.
int32_t pointerX = clientWidth / 2;
int32_t pointerY = clientHeight / 2;

void postMouse(Reader& in)
{
    static const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP};
    const UINT message = messages[in.take(1) % std::size(messages)];
    const WPARAM buttons = static_cast<WPARAM>(in.take(1));
    pointerX += static_cast<int8_t>(in.take(1));
    pointerY += static_cast<int8_t>(in.take(1));
    headlessPostMessage(message, buttons, MAKELPARAM(pointerX, pointerY));
}

// Posts the records up to the next frame record; the number of frames to
// run before reading on (0 once the input is spent).
bool stretching = false; // minimized for a long stretch of frames

int postRecords(Reader& in)
{
    if (stretching) {
        stretching = false;
        headlessMinimize(false);
    }
    for (int posted = 0; posted < messagesPerFrame && !in.done(); ++posted) {
        switch (operationOf(static_cast<uint8_t>(in.take(1)))) {
        case keyDownOp: postKey(true, keyCode(in)); break;
        case keyUpOp: postKey(false, keyCode(in)); break;
        case wideKeyDownOp: postKey(true, static_cast<WPARAM>(in.take(8))); break;
        case wideKeyUpOp: postKey(false, static_cast<WPARAM>(in.take(8))); break;
        case mouseOp: postMouse(in); break;
        case sizeOp: headlessPostMessage(WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(in.take(4))); break;
        case activateOp: headlessPostMessage(WM_ACTIVATE, static_cast<WPARAM>(in.take(4)), 0); break;
        case sysCommandOp: {
            const uint8_t b = static_cast<uint8_t>(in.take(1));
            const WPARAM command =
                b < 128 ? systemCommands[b % std::size(systemCommands)] : static_cast<WPARAM>(in.take(4));
            headlessPostMessage(WM_SYSCOMMAND, command, 0);
            break;
        }
        case closeOp: headlessClose(); break;
        case quitOp: PostQuitMessage(static_cast<int>(in.take(1))); break;
        case minimizeOp: headlessMinimize(true); break;
        case restoreOp: headlessMinimize(false); break;
        case framesOp: {
            // Mostly a few frames; now and then a long stretch, so that
            // held keys reach full turns and steps reach their last ticks.
            // A stretch runs minimized (the lesson goes on, nothing is
            // drawn), or it would cost most of the fuzzing time.
            const int b = static_cast<int>(in.take(1));
            if (b < 252)
                return 1 + b % 4;
            stretching = true;
            headlessMinimize(true);
            return 128 * (b - 251);
        }
        }
    }
    return 1;
}

// --- The program thread and the hand-over --------------------------------------------

// Never destroyed: the program thread still waits on them while the
// process exits.
std::mutex& handOver = *new std::mutex;
std::condition_variable& changed = *new std::condition_variable;
Reader pending; // the input waiting to be taken
bool inputWaiting = false;
bool inputFinished = false;

Reader current; // the input being played, on the program thread
bool playing = false;
int framesLeft = 0; // frames to run before reading on
int framesPlayed = 0;

void finishInput()
{
    if (!playing)
        return;
    playing = false;
    std::lock_guard<std::mutex> lock(handOver);
    inputFinished = true;
    changed.notify_all();
}

// The lesson's start state, in whichever window is up.
void startInput()
{
    {
        std::unique_lock<std::mutex> lock(handOver);
        changed.wait(lock, [] { return inputWaiting; });
        current = pending;
        inputWaiting = false;
    }
    playing = true;
    stretching = false;
    framesLeft = 0;
    framesPlayed = 0;
    headlessMinimize(false);
    if (HWND window = headlessWindow())
        sendWindowMessage(window, WM_SIZE, SIZE_RESTORED, MAKELONG(clientWidth, clientHeight));
    forgetKeys();
    std::memset(expectedKeys, 0, sizeof expectedKeys);
    std::memset(keyLatch, 0, sizeof keyLatch);
    std::memset(paceLatch, 0, sizeof paceLatch);
    lessonPaused = false;
    lessonSlowdown = 0;
    slowFrames = 0;
    stepTick = 0;
    if (dragging)
        ReleaseCapture();
    dragging = false;
    dragMoveX = dragMoveY = 0;
    pointerX = clientWidth / 2;
    pointerY = clientHeight / 2;
    stepIndex = 0;
    viewYaw = 0;
    viewPitch = 0;
    active = true;
    for (int k = 1; k <= foldStepCount; ++k) {
        std::memset(stepRecords[k].record, 0, stepRecords[k].size);
        lastTick[k] = 0;
    }
}

void onFrame(int)
{
    checkInvariants();
    // A new window (F1, or a new run) comes at 640 x 480.
    if (HWND window = headlessWindow(); window != nullptr && window->clientWidth != clientWidth)
        headlessResizeClient(clientWidth, clientHeight);
    if (playing && framesLeft > 0 && framesPlayed < framesPerInput) {
        --framesLeft;
        ++framesPlayed;
        return;
    }
    if (playing && (current.done() || framesPlayed >= framesPerInput))
        finishInput();
    if (!playing)
        startInput();
    framesLeft = postRecords(current) - 1;
    ++framesPlayed;
}

void prepareRun()
{
    headlessReset();
    setCallTracing(false); // a long session would grow the trace without end
    headlessSetDisplayModes({{1024, 768, 32}, {640, 480, 16}});
    headlessSetFrameLimit(2000000000);
    headlessAnswerMessageBox(IDNO);
    headlessEachFrame(onFrame);
}

[[noreturn]] void runProgram()
{
    for (;;) {
        prepareRun();
        WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
        // The window went with the keyboard focus: every key came up.
        std::memset(expectedKeys, 0, sizeof expectedKeys);
        // A key tapped after the last frame had no frame to be seen by: let
        // it go as that frame would have.
        settleKeys();
        finishInput();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    recordTimelines();
    std::thread(runProgram).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_lock<std::mutex> lock(handOver);
    pending.data = data;
    pending.size = size;
    pending.at = 0;
    inputWaiting = true;
    inputFinished = false;
    changed.notify_all();
    changed.wait(lock, [] { return inputFinished; });
    return 0;
}

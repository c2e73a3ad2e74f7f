#include "export/frame_render.h"

#include "app/render_window.h"
#include "export/workers.h"
#include "lesson/controller.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "platform/gl.h"
#include "platform/headless/headless.h"
#include "render/gl_state.h"
#include "render/paper_look.h"
#include "render/scene.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The model is measured in a wide, short frame: the vertical field of view
// is fixed, so this shows all the program could show of it, at a size
// where a pixel is a small part of the model.
const int probeWidth = 1024;
const int probeHeight = 256;

// What a picture takes at its peak, a pixel: GL's colour and depth
// buffers, the frame read back, the finished picture and what its writer
// makes of it (measured: about 17 bytes).
const size_t bytesPerPixel = 20;

// A fitted model keeps this part of the picture free on each side.
const double fitMargin = 0.05;

// Ticks done on each step's record since its last trigger; -1: never
// triggered in this process.
int posedTicks[foldStepCount + 1];

int clientWidth = 0;
int clientHeight = 0;
std::string note;
ShotView view;

// Where a model lies in a frame, in units of the frame's height, measured
// from the frame's centre: a frame twice as tall shows it twice as large,
// whatever its width.
struct ModelBox {
    bool empty = true;
    double left = 0, right = 0, bottom = 0, top = 0;
};

// The virtual client area that a picture is cut from: the program's frame
// at width x height, of which the picture shows the part from (x, y) up.
struct Placement {
    int width, height, x, y;
};

void poseLesson(const Shot& shot)
{
    if (shot.step == 0) {
        stepIndex = 0;
        return;
    }
    const FoldStep& step = foldSteps[shot.step];
    int& done = posedTicks[shot.step];
    if (done < 0 || shot.tick < done) {
        step.start();
        done = 0;
    }
    stepIndex = shot.step;
    while (done < shot.tick) {
        step.advance();
        ++done;
    }
}

void sizeClient(int width, int height)
{
    if (width == clientWidth && height == clientHeight)
        return;
    headlessResizeClient(width, height);
    clientWidth = width;
    clientHeight = height;
}

// The frame as drawScene draws it, or the same without the help lines and
// the prompt: the camera of the scene, then the model.
void drawFrame(bool text, const PaperColour& colour)
{
    if (colour.twoSided)
        beginPaperLook({colour.r, colour.g, colour.b});
    if (text) {
        drawScene();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        placeCamera();
        drawModel();
    }
    endPaperLook();
    glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
    glGetIntegerv(GL_VIEWPORT, view.viewport);
    view.height = clientHeight;
}

// The frame just drawn, as read back; null with the reason if GL failed.
const HeadlessImage* readFrame(std::string& error)
{
    const GLenum glError = glGetError();
    SwapBuffers(deviceContext);
    const HeadlessImage& frame = headlessPresentedImage();
    if (glError != GL_NO_ERROR || frame.width != clientWidth || frame.height != clientHeight) {
        char text[128];
        std::snprintf(text, sizeof text, "GL could not render a %d x %d frame (GL error 0x%x)", clientWidth,
                      clientHeight, glError);
        error = text;
        return nullptr;
    }
    return &frame;
}

ModelBox measureModel(const Shot& shot, int yaw, int pitch, std::string& error)
{
    poseLesson(shot);
    viewYaw = yaw;
    viewPitch = pitch;
    sizeClient(probeWidth, probeHeight);
    resizeScene(probeWidth, probeHeight);
    drawFrame(false, PaperColour());
    ModelBox box;
    const HeadlessImage* read = readFrame(error);
    if (read == nullptr)
        return box;
    const HeadlessImage& frame = *read;
    // The drawn pixels' bounds (alpha not 0). Most rows hold none: each is
    // first tested whole, its alpha bytes or-ed together (a loop the
    // compiler runs many pixels at a time), and only a row that holds some
    // is searched, from each end.
    int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;
    const size_t width = static_cast<size_t>(frame.width);
    for (int y = 0; y < frame.height; ++y) {
        const unsigned char* row = frame.rgba.data() + static_cast<size_t>(y) * width * 4;
        unsigned char any = 0;
        for (size_t x = 0; x < width; ++x)
            any |= row[x * 4 + 3];
        if (any == 0)
            continue;
        int first = 0;
        while (row[static_cast<size_t>(first) * 4 + 3] == 0)
            ++first;
        int last = frame.width - 1;
        while (row[static_cast<size_t>(last) * 4 + 3] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0)
        return box;
    box.empty = false;
    box.left = (x0 - probeWidth / 2.0) / probeHeight;
    box.right = (x1 + 1 - probeWidth / 2.0) / probeHeight;
    box.bottom = (y0 - probeHeight / 2.0) / probeHeight;
    box.top = (y1 + 1 - probeHeight / 2.0) / probeHeight;
    return box;
}

void addBox(ModelBox& into, const ModelBox& box)
{
    if (box.empty)
        return;
    if (into.empty) {
        into = box;
        return;
    }
    into.left = std::min(into.left, box.left);
    into.right = std::max(into.right, box.right);
    into.bottom = std::min(into.bottom, box.bottom);
    into.top = std::max(into.top, box.top);
}

struct BoxEntry {
    Framing framing;
    int yaw, pitch, firstStep, lastStep;
    ModelBox box;
};
std::vector<BoxEntry> boxes;

bool sharingFraming = false;
Look sharedFraming;

bool sameFraming(const Look& a, const Look& b)
{
    return a.framing == b.framing && a.yaw == b.yaw && a.pitch == b.pitch && a.firstStep == b.firstStep &&
           a.lastStep == b.lastStep;
}

// The box of a framing shared by many pictures, measured once.
ModelBox sharedBox(const Look& look, std::string& error)
{
    for (const BoxEntry& e : boxes) {
        if (e.framing == look.framing && e.yaw == look.yaw && e.pitch == look.pitch &&
            (look.framing == Framing::lesson || look.framing == Framing::sheet ||
             (e.firstStep == look.firstStep && e.lastStep == look.lastStep)))
            return e.box;
    }
    std::vector<Shot> samples;
    if (look.framing == Framing::lesson) {
        // Every end pose, the flat sheet included.
        for (int step = 0; step <= foldStepCount; ++step)
            samples.push_back({step, foldSteps[step].ticks});
    } else if (look.framing == Framing::sheet) {
        for (int i = 0; i < foldPhaseCount; ++i)
            samples.push_back({foldPhases[i].step, foldPhases[i].firstTick});
    } else {
        // Every few ticks of each step of the run, and its end: flaps swing
        // out beyond the end pose (step 4's by a twentieth of its width).
        const int tickStride = 12;
        for (int step = look.firstStep; step <= look.lastStep; ++step) {
            for (int tick = 1; tick < foldSteps[step].ticks; tick += tickStride)
                samples.push_back({step, tick});
            samples.push_back({step, foldSteps[step].ticks});
        }
    }
    // The processes of a job share the samples out (which each would
    // otherwise spend before its first frame), each sample's box measured
    // in one of them, and each joins all the boxes: a union, the same in
    // any order.
    ModelBox box;
    static_assert(sizeof(ModelBox) <= mostResultBytes, "a sample's box is shared whole");
    auto measureSample = [&](int sample, void* result) {
        const ModelBox measured = measureModel(samples[static_cast<size_t>(sample)], look.yaw, look.pitch, error);
        std::memcpy(result, &measured, sizeof measured);
        return error.empty();
    };
    std::vector<std::vector<unsigned char>> results;
    if (sharingFraming && sameFraming(sharedFraming, look) &&
        shareMeasurement(static_cast<int>(samples.size()), sizeof(ModelBox), measureSample, results)) {
        for (const std::vector<unsigned char>& bytes : results) {
            ModelBox measured;
            std::memcpy(&measured, bytes.data(), sizeof measured);
            addBox(box, measured);
        }
    } else if (error.empty() && jobFailed()) {
        // Another process failed: this one stops (its error is not the
        // job's, which is the first).
        error = "stopped: another rendering process failed";
    } else if (error.empty()) {
        for (size_t i = 0; i < samples.size() && error.empty(); ++i)
            addBox(box, measureModel(samples[i], look.yaw, look.pitch, error));
    }
    if (error.empty())
        boxes.push_back({look.framing, look.yaw, look.pitch, look.firstStep, look.lastStep, box});
    return box;
}

int largestViewport()
{
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    return std::max(1, std::min(dims[0], dims[1]));
}

Placement placeBox(const ModelBox& box, int width, int height)
{
    if (box.empty)
        return {width, height, 0, 0};
    const int largest = largestViewport();
    const double scale = std::min(width * (1.0 - 2.0 * fitMargin) / (box.right - box.left),
                                  height * (1.0 - 2.0 * fitMargin) / (box.top - box.bottom));
    int virtualHeight = static_cast<int>(std::lround(scale));
    const double centreX = (box.left + box.right) / 2.0;
    const double centreY = (box.bottom + box.top) / 2.0;
    // Wide enough that the picture lies inside it, centred on the model.
    auto widthFor = [&](int h) { return 2 * static_cast<int>(std::ceil(std::fabs(centreX) * h + width / 2.0)) + 2; };
    if (virtualHeight > largest || widthFor(virtualHeight) > largest) {
        while (virtualHeight > 1 && (virtualHeight > largest || widthFor(virtualHeight) > largest))
            virtualHeight = virtualHeight * 15 / 16;
        char text[160];
        std::snprintf(text, sizeof text,
                      "the model fills only part of the %d x %d picture (GL draws at most %d pixels across)", width,
                      height, largest);
        note = text;
    }
    virtualHeight = std::max(1, virtualHeight);
    const int virtualWidth = widthFor(virtualHeight);
    const int x = static_cast<int>(std::lround(virtualWidth / 2.0 + centreX * virtualHeight - width / 2.0));
    const int y = static_cast<int>(std::lround(virtualHeight / 2.0 + centreY * virtualHeight - height / 2.0));
    return {virtualWidth, virtualHeight, x, y};
}

} // namespace

bool openFrameRenderer(bool manyFrames, std::string& error, const std::string& what)
{
    // Mesa's llvmpipe hands every draw to threads of its own; for a run of
    // frames the hand-off costs more than it gains (docs/performance.md),
    // and runs are split over the cores anyway. One picture keeps the
    // threads; a user's own setting stays.
    // Under an address-space limit (ulimit -v) the threads' stacks and
    // buffers alone can use it up: Mesa then crashes making the context.
    if (manyFrames || addressSpaceLimitMegabytes() > 0)
        setenv("LP_NUM_THREADS", "0", 0);
    for (int& done : posedTicks)
        done = -1;
    headlessReset();
    headlessSetFrameLimit(INT_MAX);
    // Set-up failures are shown in message boxes; answer them, and say
    // what they said.
    for (int i = 0; i < 4; ++i)
        headlessAnswerMessageBox(IDOK);
    fullscreen = false;
    // The driver alone takes this much address space (Mesa's software
    // renderer and LLVM): under a limit that leaves less it cannot load, and
    // trying only adds the loader's and EGL's own lines to the one that
    // says so.
    const size_t driverBytes = size_t(256) << 20;
    auto driverDoesNotFit = [&] {
        error = memoryShortage(what, "the GL driver does not fit in the address-space limit of " +
                                         std::to_string(addressSpaceLimitMegabytes()) + " MiB");
        return false;
    };
    if (!addressSpaceLeftFor(driverBytes))
        return driverDoesNotFit();
    if (!createRenderWindow("Ambrel", 640, 480, 16, false)) {
        error = "no off-screen OpenGL (Mesa through EGL)";
        if (!headlessMessageBoxes().empty())
            error += ": " + headlessMessageBoxes().front().text;
        // Under a limit the driver's loader says a library it could not
        // map is missing: that is the limit.
        if (addressSpaceLimitMegabytes() > 0)
            error = memoryShortage(what, "the GL driver could not be started under the address-space limit of " +
                                             std::to_string(addressSpaceLimitMegabytes()) + " MiB");
        return false;
    }
    clientWidth = 640;
    clientHeight = 480;
    return true;
}

void closeFrameRenderer()
{
    destroyRenderWindow();
}

void shareFramingOf(const Look* look)
{
    sharingFraming = look != nullptr;
    if (look != nullptr)
        sharedFraming = *look;
}

void forgetPoses()
{
    for (int& done : posedTicks)
        done = -1;
}

int captionBarHeight(int height)
{
    // Three lines of text a twenty-sixth of the picture tall, and a margin.
    return std::min(height / 3, (3 * 6 * height + 129) / 130 + (height + 59) / 60 + 3);
}

const ShotView& lastShotView()
{
    return view;
}

bool renderShot(const Shot& shot, const Look& look, Picture& picture, std::string& error)
{
    note.clear();
    // With a caption bar the model is framed in the rows above it.
    const int bar = look.caption ? captionBarHeight(look.height) : 0;
    const int shownHeight = std::max(1, look.height - bar);
    Placement placement = {look.width, shownHeight, 0, 0};
    if (look.framing != Framing::window) {
        const ModelBox box =
            look.framing == Framing::pose ? measureModel(shot, look.yaw, look.pitch, error) : sharedBox(look, error);
        if (!error.empty())
            return false;
        placement = placeBox(box, look.width, shownHeight);
    }
    // Under an address-space limit, a picture that cannot fit is refused
    // before GL is asked for it: Mesa does not always survive that.
    if ((look.width != clientWidth || look.height != clientHeight) &&
        !addressSpaceLeftFor(static_cast<size_t>(look.width) * static_cast<size_t>(look.height) * bytesPerPixel)) {
        const long long megabytes = (static_cast<long long>(look.width) * look.height * bytesPerPixel) >> 20;
        error = memoryShortage(pictureOfSize(look.width, look.height),
                               "its buffers take about " + std::to_string(megabytes) +
                                   " MiB, more than the address-space limit of " +
                                   std::to_string(addressSpaceLimitMegabytes()) + " MiB leaves");
        return false;
    }
    placement.y -= bar;
    poseLesson(shot);
    viewYaw = look.yaw;
    viewPitch = look.pitch;
    sizeClient(look.width, look.height);
    // The program's projection for a window of the virtual size; the
    // viewport moved so that this picture's part of it falls on the buffer.
    resizeScene(placement.width, placement.height);
    if (placement.x != 0 || placement.y != 0)
        glViewport(-placement.x, -placement.y, placement.width, placement.height);
    drawFrame(look.text, look.colour);
    const HeadlessImage* frame = readFrame(error);
    if (frame == nullptr)
        return false;
    finishPicture(frame->rgba.data(), frame->width, frame->height, look.background, look.edge, look.colour, picture);
    return true;
}

const std::string& framingNote()
{
    return note;
}

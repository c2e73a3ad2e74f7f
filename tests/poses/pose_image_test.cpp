// The lesson's poses as the window shows them: the real program runs on the
// headless backend, through its own frame loop and drawScene, and the frame
// after a given tick is compared with its reference picture in
// tests/reference.
//
// With AMBREL_WRITE_REFERENCES=DIR in the environment the pictures are
// written to DIR instead (scripts/make-references.sh does this).
#include "tests/support/image_compare.h"
#include "tests/shell/shell_support.h"

#include "lesson/controller.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace {

struct Pose {
    const char* name; // of the reference picture, without ".png"
    WPARAM key;       // pressed for tick 1, or 0 for none
    int ticks;        // the picture is the frame drawn after this tick
    int yaw = 0;      // the view turned by holding Left (> 0) or Right (< 0) for this many ticks
    int pitch = 0;    // and Up (> 0) or Down (< 0)
};

void PrintTo(const Pose& pose, std::ostream* out)
{
    *out << pose.name;
}

// Each step's end pose is the frame after its last tick (181, 181, 226,
// 341, 503, 69, 249, 183 and 181 ticks); later frames show the same.
// Half-way poses catch a drawing that is right only at rest.
const Pose poses[] = {
    {"pose0", 0, 0},
    {"pose1-tick90", '1', 90},
    {"pose1", '1', 181},
    {"pose2-tick90", '2', 90},
    {"pose2", '2', 181},
    {"pose3-tick113", '3', 113},
    {"pose3", '3', 226},
    {"pose4-tick170", '4', 170},
    {"pose4", '4', 341},
    {"pose5-tick251", '5', 251},
    {"pose5", '5', 503},
    {"pose6-tick34", '6', 34},
    {"pose6", '6', 69},
    {"pose7-tick124", '7', 124},
    {"pose7", '7', 249},
    {"pose8-tick91", '8', 91},
    {"pose8", '8', 183},
    {"pose9-tick90", '9', 90},
    {"pose9", '9', 181},
    // Turned, while the step plays: the two turns' directions and their
    // order (yaw about Y first, then pitch about X in the turned frame)
    // each change these pictures.
    {"pose9-yaw40-pitch25", '9', 181, 40, 25},
    {"pose9-yaw-40-pitch-25", '9', 181, -40, -25},
    {"pose4-yaw-60-pitch35", '4', 341, -60, 35},
};

// Identical on the same Mesa. Another llvmpipe build may place a few edge
// pixels differently; a colour a little off (a framebuffer of other depth)
// is no difference. A vertex moved by a tenth of a scene unit (about one
// pixel) shifts more pixels than this.
const ImageTolerance tolerance = {8, 16};

const std::filesystem::path referenceDir = AMBREL_REFERENCE_DIR;
const std::filesystem::path failureDir = AMBREL_IMAGE_FAILURE_DIR;

// A key held for ticks 1 to `ticks`.
void holdKey(WPARAM key, int ticks)
{
    headlessAtFrame(0, [key] { headlessKeyDown(key); });
    headlessAtFrame(ticks, [key] { headlessKeyUp(key); });
}

// The program as a user starts it (No to the fullscreen question), `key`
// held for tick 1, the arrows for the turns, closed right after the frame
// that follows tick `ticks`.
Image renderPose(const Pose& pose)
{
    headlessAnswerMessageBox(IDNO);
    headlessSetFrameLimit(pose.ticks + 2);
    if (pose.key != 0)
        holdKey(pose.key, 1);
    if (pose.yaw != 0)
        holdKey(pose.yaw > 0 ? VK_LEFT : VK_RIGHT, std::abs(pose.yaw));
    if (pose.pitch != 0)
        holdKey(pose.pitch > 0 ? VK_UP : VK_DOWN, std::abs(pose.pitch));
    headlessAtFrame(pose.ticks + 1, [] { headlessClose(); });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessSwapCount(), pose.ticks + 1);
    EXPECT_EQ(viewYaw, pose.yaw);
    EXPECT_EQ(viewPitch, pose.pitch);
    return imageFromFrame(headlessPresentedImage());
}

void writeOrFail(const std::filesystem::path& path, const Image& image)
{
    std::string error;
    if (!writePng(path.string(), image, error))
        ADD_FAILURE() << error;
}

class PoseImageTest : public ShellTest, public testing::WithParamInterface<Pose> {};

TEST_P(PoseImageTest, MatchesItsReference)
{
    const Pose& pose = GetParam();
    const Image actual = renderPose(pose);
    ASSERT_EQ(actual.width, 640);
    ASSERT_EQ(actual.height, 480);
    const std::string file = std::string(pose.name) + ".png";

    if (const char* writeDir = std::getenv("AMBREL_WRITE_REFERENCES")) {
        writeOrFail(std::filesystem::path(writeDir) / file, actual);
        return;
    }

    Image expected;
    std::string error;
    ASSERT_TRUE(readPng((referenceDir / file).string(), expected, error))
        << error << "\n(scripts/make-references.sh makes the reference pictures)";
    const ImageDifference difference = compareImages(actual, expected, tolerance.colour);
    if (matches(difference, tolerance))
        return;

    std::filesystem::create_directories(failureDir);
    const std::filesystem::path actualPath = failureDir / (std::string(pose.name) + "-actual.png");
    const std::filesystem::path diffPath = failureDir / (std::string(pose.name) + "-diff.png");
    writeOrFail(actualPath, actual);
    if (difference.sameSize)
        writeOrFail(diffPath, differenceImage(actual, expected, tolerance.colour));
    ADD_FAILURE() << pose.name << ": " << difference.differingPixels << " pixels differ by more than "
                  << tolerance.colour << " (at most " << tolerance.pixels << " may), largest colour distance "
                  << difference.largestDistance << (difference.sameSize ? "" : "; the sizes differ")
                  << "\n  reference: " << (referenceDir / file).string() << "\n  actual:    " << actualPath.string()
                  << (difference.sameSize ? "\n  difference: " + diffPath.string() : std::string());
}

std::string poseName(const testing::TestParamInfo<Pose>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        c = c == '-' ? '_' : c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Lesson, PoseImageTest, testing::ValuesIn(poses), poseName);

} // namespace

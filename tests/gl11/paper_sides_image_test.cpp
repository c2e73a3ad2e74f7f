// The paper's two colours (P) through the OpenGL 1.1 subset against Mesa's
// own OpenGL 1.1: the same program, built once for each, draws the same
// poses with P on. The desktop build writes its pictures into this build
// folder (AMBREL_PAPER_PICTURES_WRITE); the subset's build compares its
// own with them by the tolerance of the pose tests, and both show the
// coloured side where the table of paper sides says (a count of its
// pixels).
#include "tests/shell/shell_support.h"
#include "tests/support/image_compare.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct ColouredPose {
    const char* name;
    WPARAM key;
    int ticks;
    int leastColoured; // pixels of the coloured side at least
};

void PrintTo(const ColouredPose& pose, std::ostream* out)
{
    *out << pose.name;
}

// Step 1's end: the folded-down half shows the coloured side; step 3's
// end: every piece does; step 4 half-way: the model turned over, both
// sides; the crane: the coloured side all over.
const ColouredPose poses[] = {
    {"coloured-pose1", '1', 181, 8000},
    {"coloured-pose3", '3', 226, 8000},
    {"coloured-pose4-tick170", '4', 170, 2000},
    {"coloured-pose9", '9', 181, 4000},
};

const ImageTolerance tolerance = {8, 16};
const std::filesystem::path pictureDir = AMBREL_PAPER_PICTURE_DIR;

// Kami red (230, 90, 80), as the pose shows it: neither the white paper,
// nor the black outlines, nor the prompt's pure red.
int colouredPixels(const Image& image)
{
    int count = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        const int r = image.rgb[i], g = image.rgb[i + 1], b = image.rgb[i + 2];
        if (r > 190 && g > 50 && g < 128 && b < 128)
            ++count;
    }
    return count;
}

void holdKey(WPARAM key, int from, int ticks)
{
    headlessAtFrame(from, [key] { headlessKeyDown(key); });
    headlessAtFrame(from + ticks, [key] { headlessKeyUp(key); });
}

class PaperSidesImageTest : public ShellTest, public testing::WithParamInterface<ColouredPose> {};

TEST_P(PaperSidesImageTest, ShowsTheColouredSideAsMesasOpenGLDoes)
{
    const ColouredPose& pose = GetParam();
    headlessAnswerMessageBox(IDNO);
    headlessSetFrameLimit(pose.ticks + 2);
    holdKey('P', 0, 1);
    holdKey(pose.key, 0, 1);
    headlessAtFrame(pose.ticks + 1, [] { headlessClose(); });
    ASSERT_EQ(runProgram(), 0);
    const Image actual = imageFromFrame(headlessPresentedImage());
    const int coloured = colouredPixels(actual);
    EXPECT_GE(coloured, pose.leastColoured) << "too little of the coloured side";
    const std::filesystem::path desktop = pictureDir / (std::string(pose.name) + ".png");
    std::string error;
#ifdef AMBREL_PAPER_PICTURES_WRITE
    std::filesystem::create_directories(pictureDir);
    ASSERT_TRUE(writePng(desktop.string(), actual, error)) << error;
#else
    Image expected;
    ASSERT_TRUE(readPng(desktop.string(), expected, error)) << error << " (gl11.paper_desktop writes it)";
    const ImageDifference difference = compareImages(actual, expected, tolerance.colour);
    if (!matches(difference, tolerance)) {
        const std::filesystem::path actualPath = pictureDir / (std::string(pose.name) + "-gl11.png");
        writePng(actualPath.string(), actual, error);
        ADD_FAILURE() << pose.name << ": " << difference.differingPixels << " pixels differ by more than "
                      << tolerance.colour << " from Mesa's OpenGL 1.1 (at most " << tolerance.pixels
                      << " may)\n  Mesa's: " << desktop.string() << "\n  the subset's: " << actualPath.string();
    }
    const int desktopColoured = colouredPixels(expected);
    EXPECT_NEAR(coloured, desktopColoured, tolerance.pixels) << "coloured pixels of the subset and of Mesa's";
#endif
}

std::string poseName(const testing::TestParamInfo<ColouredPose>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        c = c == '-' ? '_' : c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Lesson, PaperSidesImageTest, testing::ValuesIn(poses), poseName);

} // namespace

// The table of paper sides against the folds' geometry: each fill is
// tagged in the feedback by the block it is drawn in, and the side it
// turns to the viewer (its corners anticlockwise or clockwise as seen from
// +z) picks the colour it shows. Which colour a learner must see where is
// a fact of folding, not of the drawing: the sheet starts white side up,
// the first fold shows the coloured back, and a flap folded in to the
// centre shows the inside of the base.
#include "lesson/flap.h"
#include "lesson/paper_sides.h"
#include "lesson/step_table.h"
#include "tests/lesson/paper_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class PaperSidesTest : public GLTest {};

int blocksDrawn = 0;

// Each fill's block tagged with its number in the feedback.
void tagBlock(bool fill)
{
    if (fill)
        glPassThrough(static_cast<GLfloat>(blocksDrawn++));
}

Capture taggedCapture(int step, int tick)
{
    blocksDrawn = 0;
    paperBlockHook = tagBlock;
    Capture capture = captureStep(step, tick);
    paperBlockHook = nullptr;
    return capture;
}

// The colour a fill's triangle shows from +z, by the table: 'c' coloured,
// 'w' white, '?' seen edge-on.
char shownSide(char side, const CapturedPrimitive& triangle)
{
    const CapturedVertex& a = triangle.vertices[0];
    const CapturedVertex& b = triangle.vertices[1];
    const CapturedVertex& c = triangle.vertices[2];
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-3)
        return '?';
    const bool front = area > 0;
    if (side == 'c' || side == 'w')
        return side;
    return (side == 'f') == front ? 'c' : 'w';
}

TEST_F(PaperSidesTest, EveryStepListsEachFillItDraws)
{
    for (int step = 1; step <= foldStepCount; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Some fills appear only part of the way (step 3's flap).
        int most = 0;
        for (int tick = 0; tick <= foldSteps[step].ticks; tick += 7) {
            taggedCapture(step, tick);
            most = std::max(most, blocksDrawn);
        }
        taggedCapture(step, foldSteps[step].ticks);
        EXPECT_EQ(blocksDrawn, most) << "the end pose draws every fill";
        EXPECT_EQ(most, static_cast<int>(std::strlen(paperSides[step])));
        for (const char* c = paperSides[step]; *c != '\0'; ++c)
            EXPECT_NE(std::strchr("fbcw", *c), nullptr) << "'" << *c << "'";
    }
}

struct SideCase {
    int step;
    int tick;
    int block;  // -1: every fill
    char shown; // 'c' coloured, 'w' white
    const char* why;
};

const SideCase sideCases[] = {
    {1, 0, -1, 'w', "the sheet lies white side up"},
    {1, 181, 1, 'c', "the folded half shows its coloured back"},
    {2, 0, -1, 'c', "the triangle is coloured outside"},
    {5, 0, -1, 'c', "the square base is coloured outside"},
    {5, 72, 3, 'w', "the right flap folded in shows the inside"},
    {5, 72, 4, 'w', "the left flap folded in shows the inside"},
    {5, 503, -1, 'c', "unfolded, the flaps show the outside again"},
    {9, 181, -1, 'c', "the crane is coloured outside"},
};

TEST_F(PaperSidesTest, TheColouredSideShowsWhereTheFoldsPutIt)
{
    for (const SideCase& c : sideCases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + ", tick " + std::to_string(c.tick) + ": " + c.why);
        const Capture capture = taggedCapture(c.step, c.tick);
        ASSERT_TRUE(capture.complete());
        int checked = 0;
        for (const CapturedPrimitive& p : capture.primitives) {
            if (p.kind != PrimitiveKind::polygon || p.marker < 0)
                continue;
            const int block = static_cast<int>(p.marker);
            if (c.block >= 0 && block != c.block)
                continue;
            const char shown = shownSide(paperSides[c.step][block], p);
            if (shown == '?')
                continue;
            EXPECT_EQ(shown, c.shown) << "fill " << block;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

} // namespace

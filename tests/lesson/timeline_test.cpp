// The fold steps' timelines, driven the way the step controller drives them
// through the step table: start on the trigger's frame, then one advance per
// frame, the first on the trigger's own frame (so "tick 1" is the first frame
// drawn). The table's tick counts are checked against the records.
//
// To add a step: its record in tests/lesson/records.h, its fields in
// `fieldReaders`, and rows in `timelineRows`, each in the block marked for
// steps 6-9.
#include "lesson/controller.h"
#include "lesson/step_table.h"
#include "lesson/steps.h"
#include "tests/lesson/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct FieldReader {
    int step;
    const char* field;
    double (*read)();
};

// One row per field, several to a line as the records list them.
// clang-format off
#define FIELD(k, f) {k, #f, [] { return static_cast<double>(Step##k##Anim.f); }}

const FieldReader fieldReaders[] = {
    FIELD(1, phase1), FIELD(1, flapAngle),
    FIELD(2, phase1), FIELD(2, flapAngle),
    FIELD(3, phase1), FIELD(3, phase2), FIELD(3, phase3), FIELD(3, phase4), FIELD(3, rise),
    FIELD(3, spinAngle), FIELD(3, flapVisible), FIELD(3, flapAngle), FIELD(3, spread), FIELD(3, tipSlide),
    FIELD(4, phase1), FIELD(4, phase2), FIELD(4, phase3), FIELD(4, turnAngle), FIELD(4, flapAngle),
    FIELD(4, spread), FIELD(4, tipSlide),
    FIELD(5, phase1), FIELD(5, phase2), FIELD(5, phase3), FIELD(5, cornerInset), FIELD(5, cornerRise),
    FIELD(5, cornerLift), FIELD(5, topFlapAngle),
    // steps 6-9
    FIELD(6, phase1), FIELD(6, cornerInset), FIELD(6, cornerRise), FIELD(6, cornerLift), FIELD(6, tipRise),
    FIELD(6, tipLift),
    FIELD(7, phase1), FIELD(7, phase2), FIELD(7, cornerInset), FIELD(7, cornerRise), FIELD(7, cornerLift),
    FIELD(7, tipRise), FIELD(7, tipLift), FIELD(7, turnAngle),
    FIELD(8, phase1), FIELD(8, phase2), FIELD(8, phase3), FIELD(8, openAngle), FIELD(8, tipSpread),
    FIELD(8, tipRise), FIELD(8, tipLift),
    FIELD(9, phase1), FIELD(9, phase2), FIELD(9, wingAngle), FIELD(9, headDrop), FIELD(9, cornerInset),
    FIELD(9, cornerLift),
};
// clang-format on

// After `tick` ticks from the trigger, `field` holds `expected`. A tolerance
// of 0 asks for the exact single-precision value (integers, and the float
// sums whose rounding is part of the pose); otherwise the value is nominal.
struct TimelineRow {
    int step;
    int tick;
    const char* field;
    double expected;
    double tolerance = 0.0;
};

const double nominal = 1e-5;

const TimelineRow timelineRows[] = {
    // Step 1: one phase, the flap going down to -181.
    {1, 0, "phase1", 0},
    {1, 0, "flapAngle", 0},
    {1, 1, "phase1", 1},
    {1, 1, "flapAngle", -1},
    {1, 90, "flapAngle", -90},
    {1, 180, "flapAngle", -180},
    {1, 181, "phase1", 181},
    {1, 181, "flapAngle", -181},
    {1, 400, "phase1", 181},
    {1, 400, "flapAngle", -181},

    // Step 2: the same phase turning the other way.
    {2, 1, "phase1", 1},
    {2, 1, "flapAngle", 1},
    {2, 90, "flapAngle", 90},
    {2, 181, "phase1", 181},
    {2, 181, "flapAngle", 181},
    {2, 400, "flapAngle", 181},

    // Step 3: slide, turn, raise, squash; each phase's last tick is the next one's first.
    {3, 1, "phase1", 1},
    {3, 1, "rise", 0.25},
    {3, 20, "rise", 5.0},
    {3, 20, "phase2", 0},
    {3, 20, "spinAngle", 0},
    {3, 21, "phase1", 21},
    {3, 21, "rise", 5.25},
    {3, 21, "phase2", 1},
    {3, 21, "spinAngle", 1},
    {3, 22, "rise", 5.25},
    {3, 64, "spinAngle", 44},
    {3, 64, "flapVisible", 0.0},
    {3, 65, "phase2", 45},
    {3, 65, "spinAngle", 45},
    {3, 65, "flapVisible", 1.0},
    {3, 65, "flapAngle", 0},
    {3, 66, "phase2", 46},
    {3, 66, "spinAngle", 46},
    {3, 66, "phase3", 1},
    {3, 66, "flapAngle", -1},
    {3, 67, "spinAngle", 46},
    {3, 67, "flapVisible", 1.0},
    {3, 155, "flapAngle", -90},
    {3, 155, "phase4", 0},
    {3, 155, "spread", 0.0},
    {3, 156, "phase3", 91},
    {3, 156, "flapAngle", -91},
    {3, 156, "phase4", 1},
    {3, 156, "spread", 0.1},
    {3, 156, "tipSlide", 0.2},
    {3, 191, "spread", 3.6, nominal},
    {3, 191, "tipSlide", 7.2, nominal},
    {3, 226, "phase1", 21},
    {3, 226, "phase2", 46},
    {3, 226, "phase3", 91},
    {3, 226, "phase4", 71},
    {3, 226, "rise", 5.25},
    {3, 226, "spinAngle", 46},
    {3, 226, "flapVisible", 1.0},
    {3, 226, "flapAngle", -91},
    {3, 226, "spread", 7.0999956},
    {3, 226, "tipSlide", 14.199991},
    {3, 500, "spread", 7.0999956},
    {3, 500, "tipSlide", 14.199991},
    {3, 500, "phase4", 71},

    // Step 4: turn over, raise, squash.
    {4, 1, "phase1", 1},
    {4, 1, "turnAngle", 1},
    {4, 90, "turnAngle", 90},
    {4, 180, "turnAngle", 180},
    {4, 180, "phase2", 0},
    {4, 180, "flapAngle", 0},
    {4, 181, "phase1", 181},
    {4, 181, "turnAngle", 181},
    {4, 181, "phase2", 1},
    {4, 181, "flapAngle", 1},
    {4, 182, "turnAngle", 181},
    {4, 270, "flapAngle", 90},
    {4, 270, "phase3", 0},
    {4, 270, "spread", 0.0},
    {4, 271, "phase2", 91},
    {4, 271, "flapAngle", 91},
    {4, 271, "phase3", 1},
    {4, 271, "spread", 0.1},
    {4, 271, "tipSlide", 0.2},
    {4, 341, "phase1", 181},
    {4, 341, "phase2", 91},
    {4, 341, "phase3", 71},
    {4, 341, "turnAngle", 181},
    {4, 341, "flapAngle", 91},
    {4, 341, "spread", 7.0999956},
    {4, 341, "tipSlide", 14.199991},
    {4, 600, "spread", 7.0999956},
    {4, 600, "tipSlide", 14.199991},
    {4, 600, "phase3", 71},

    // Step 5: sides in, top down and back, sides out. The corner values are
    // the single-precision running sums; the nominal sums are in comments.
    {5, 1, "phase1", 1},
    {5, 1, "cornerInset", 0.1},
    {5, 1, "cornerRise", 0.043},
    {5, 1, "cornerLift", 0.057},
    {5, 1, "topFlapAngle", 0},
    {5, 35, "cornerInset", 3.4999988},
    {5, 35, "cornerRise", 1.5049998}, // 3.5, 1.505
    {5, 35, "cornerLift", 1.9950006}, // 1.995, highest
    {5, 36, "cornerLift", 1.938, nominal},
    {5, 71, "phase2", 0},
    {5, 71, "topFlapAngle", 0},
    {5, 72, "phase1", 72},
    {5, 72, "cornerInset", 7.1999955},
    {5, 72, "cornerRise", 3.0959992}, // 7.2, 3.096
    {5, 72, "cornerLift", -0.11399996},
    {5, 72, "phase2", 1},
    {5, 72, "topFlapAngle", 1}, // -0.114
    {5, 73, "cornerInset", 7.1999955},
    {5, 73, "topFlapAngle", 2},
    {5, 251, "topFlapAngle", 180},
    {5, 252, "topFlapAngle", 179},
    {5, 431, "topFlapAngle", 0},
    {5, 431, "phase3", 0},
    {5, 431, "cornerInset", 7.1999955},
    {5, 432, "phase2", 361},
    {5, 432, "topFlapAngle", -1},
    {5, 432, "phase3", 1},
    {5, 432, "cornerInset", 7.0999956},
    {5, 432, "cornerRise", 3.0529993},    // 7.1, 3.053
    {5, 432, "cornerLift", -0.056999963}, // -0.057
    {5, 466, "cornerInset", 3.6999989},
    {5, 466, "cornerRise", 1.5909998}, // 3.7, 1.591
    {5, 466, "cornerLift", 1.8810005}, // 1.881, highest again
    {5, 503, "phase1", 72},
    {5, 503, "phase2", 361},
    {5, 503, "phase3", 72},
    {5, 503, "cornerInset", 1.3411045e-07},
    {5, 503, "cornerRise", 2.0116568e-07}, // 0, 0
    {5, 503, "cornerLift", -0.22799996},
    {5, 503, "topFlapAngle", -1}, // -0.228
    {5, 900, "phase3", 72},
    {5, 900, "topFlapAngle", -1},
    {5, 900, "cornerLift", -0.22799996},

    // steps 6-9
    // Step 6: one phase; the lifts rise for 35 ticks and fall for 34. End
    // values are the single-precision running sums, nominal sums in comments.
    {6, 1, "phase1", 1},
    {6, 1, "cornerInset", 0.1},
    {6, 1, "cornerRise", 0.043},
    {6, 1, "cornerLift", 0.057},
    {6, 1, "tipRise", 0.291},
    {6, 1, "tipLift", 0.144},
    {6, 35, "cornerInset", 3.5, nominal},
    {6, 35, "cornerRise", 1.505, nominal},
    {6, 35, "cornerLift", 1.995, nominal},
    {6, 35, "tipRise", 10.185, nominal},
    {6, 35, "tipLift", 5.04, nominal},
    {6, 36, "cornerLift", 1.938, nominal},
    {6, 36, "tipLift", 4.896, nominal},
    {6, 69, "phase1", 69},
    {6, 69, "cornerInset", 6.8999958},
    {6, 69, "cornerRise", 2.96699929}, // 6.9, 2.967
    {6, 69, "cornerLift", 0.0570000373},
    {6, 69, "tipRise", 20.0790119},  // 0.057, 20.079
    {6, 69, "tipLift", 0.143999934}, // 0.144
    {6, 300, "phase1", 69},
    {6, 300, "cornerInset", 6.8999958},
    {6, 300, "tipLift", 0.143999934},

    // Step 7: the turn, then step 6's fold with the lifts toward -z; tick 181
    // ends the turn and makes the first fold tick.
    {7, 1, "phase1", 1},
    {7, 1, "turnAngle", 1},
    {7, 1, "phase2", 0},
    {7, 1, "cornerInset", 0},
    {7, 1, "tipLift", 0},
    {7, 180, "turnAngle", 180},
    {7, 180, "phase2", 0},
    {7, 180, "tipRise", 0},
    {7, 181, "phase1", 181},
    {7, 181, "turnAngle", 181},
    {7, 181, "phase2", 1},
    {7, 181, "cornerInset", 0.1},
    {7, 181, "cornerRise", 0.043},
    {7, 181, "cornerLift", -0.057},
    {7, 181, "tipRise", 0.291},
    {7, 181, "tipLift", -0.144},
    {7, 182, "turnAngle", 181},
    {7, 182, "phase1", 181},
    {7, 215, "cornerLift", -1.995, nominal},
    {7, 215, "tipLift", -5.04, nominal},
    {7, 216, "cornerLift", -1.938, nominal},
    {7, 216, "tipLift", -4.896, nominal},
    {7, 249, "phase1", 181},
    {7, 249, "phase2", 69},
    {7, 249, "turnAngle", 181},
    {7, 249, "cornerInset", 6.8999958},
    {7, 249, "cornerRise", 2.96699929}, // 6.9, 2.967
    {7, 249, "cornerLift", -0.0570000373},
    {7, 249, "tipRise", 20.0790119},   // -0.057, 20.079
    {7, 249, "tipLift", -0.143999934}, // -0.144
    {7, 500, "phase2", 69},
    {7, 500, "turnAngle", 181},
    {7, 500, "tipLift", -0.143999934},

    // Step 8: open, swing the points, close; phase 2 adds up to its 102nd
    // tick, and its last tick (163) is phase 3's first.
    {8, 1, "phase1", 1},
    {8, 1, "openAngle", 1},
    {8, 1, "phase2", 0},
    {8, 1, "tipSpread", 0},
    {8, 30, "openAngle", 30},
    {8, 30, "phase2", 0},
    {8, 31, "phase1", 31},
    {8, 31, "openAngle", 31},
    {8, 31, "phase2", 1},
    {8, 31, "tipSpread", 0.1},
    {8, 31, "tipRise", 0.1},
    {8, 31, "tipLift", 0.06},
    {8, 132, "phase2", 102},
    {8, 132, "tipSpread", 10.2, nominal},
    {8, 132, "tipRise", 10.2, nominal},
    {8, 132, "tipLift", 6.12, nominal},
    {8, 133, "phase2", 103},
    {8, 133, "tipSpread", 10.1, nominal},
    {8, 133, "tipRise", 10.4, nominal},
    {8, 133, "tipLift", 6.06, nominal},
    {8, 162, "phase2", 132},
    {8, 162, "phase3", 0},
    {8, 162, "openAngle", 31},
    {8, 163, "phase2", 133},
    {8, 163, "phase3", 1},
    {8, 163, "openAngle", 30},
    {8, 163, "tipLift", 4.115, nominal}, // -0.06 and then -0.145 on the same tick
    {8, 183, "phase1", 31},
    {8, 183, "phase2", 133},
    {8, 183, "phase3", 21},
    {8, 183, "openAngle", 10},
    {8, 183, "tipSpread", 7.09999561},
    {8, 183, "tipRise", 16.3999977}, // 7.1, 16.4
    {8, 183, "tipLift", 1.21499729}, // 1.215
    {8, 400, "phase3", 21},
    {8, 400, "openAngle", 10},
    {8, 400, "tipLift", 1.21499729},

    // Step 9: the head down (40 ticks out, 41 back for the crease corner),
    // then the wings from tick 81, phase 1's last.
    {9, 1, "phase1", 1},
    {9, 1, "headDrop", 0.05},
    {9, 1, "cornerInset", 0.005},
    {9, 1, "cornerLift", 0.01},
    {9, 1, "phase2", 0},
    {9, 1, "wingAngle", 0},
    {9, 40, "headDrop", 2.0, nominal},
    {9, 40, "cornerInset", 0.2, nominal},
    {9, 40, "cornerLift", 0.4, nominal},
    {9, 41, "cornerInset", 0.195, nominal},
    {9, 41, "cornerLift", 0.39, nominal},
    {9, 80, "headDrop", 4.0, nominal},
    {9, 80, "cornerInset", 0.0, nominal},
    {9, 80, "wingAngle", 0},
    {9, 80, "phase2", 0},
    {9, 81, "phase1", 81},
    {9, 81, "phase2", 1},
    {9, 81, "wingAngle", 1},
    {9, 81, "headDrop", 4.04999733},
    {9, 81, "cornerInset", -0.00500000734}, // 4.05, -0.005
    {9, 81, "cornerLift", -0.0100000147},   // -0.01
    {9, 181, "phase1", 81},
    {9, 181, "phase2", 101},
    {9, 181, "wingAngle", 101},
    {9, 181, "headDrop", 4.04999733},
    {9, 181, "cornerLift", -0.0100000147},
    {9, 400, "phase2", 101},
    {9, 400, "wingAngle", 101},
};

const FieldReader* findField(int step, const std::string& field)
{
    for (const FieldReader& f : fieldReaders)
        if (f.step == step && field == f.field)
            return &f;
    return nullptr;
}

void runTicks(int step, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        foldSteps[step].advance();
}

std::vector<unsigned char> snapshot(int step)
{
    const auto* bytes = static_cast<const unsigned char*>(stepRecords[step].bytes);
    return {bytes, bytes + stepRecords[step].size};
}

// Every record but `step`'s, as bytes.
std::vector<unsigned char> otherRecords(int step)
{
    std::vector<unsigned char> all;
    for (int k = 1; k <= foldStepCount; ++k) {
        if (k == step)
            continue;
        std::vector<unsigned char> one = snapshot(k);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

std::string stepName(int step)
{
    return "step " + std::to_string(step);
}

} // namespace

TEST(Timeline, FieldsHoldTheirValuesAtEachTick)
{
    for (const TimelineRow& row : timelineRows) {
        SCOPED_TRACE(stepName(row.step) + " tick " + std::to_string(row.tick) + " " + row.field);
        const FieldReader* f = findField(row.step, row.field);
        ASSERT_NE(f, nullptr);
        foldSteps[row.step].start();
        runTicks(row.step, row.tick);
        if (row.tolerance == 0.0)
            EXPECT_EQ(static_cast<float>(f->read()), static_cast<float>(row.expected));
        else
            EXPECT_NEAR(f->read(), row.expected, row.tolerance);
    }
}

// The table's tick count of each step is the last tick that changes its
// record, and no tick before it is idle.
TEST(Timeline, EveryTickUpToTheTablesLastChangesTheRecordAndNoneAfter)
{
    for (int k = 1; k <= foldStepCount; ++k) {
        SCOPED_TRACE(stepName(k));
        const int ticks = foldSteps[k].ticks;
        foldSteps[k].start();
        int lastChange = 0;
        int unchangedTicks = 0;
        for (int tick = 1; tick <= ticks + 300; ++tick) {
            std::vector<unsigned char> before = snapshot(k);
            foldSteps[k].advance();
            if (snapshot(k) != before)
                lastChange = tick;
            else if (tick <= ticks)
                ++unchangedTicks;
        }
        EXPECT_EQ(lastChange, ticks);
        EXPECT_EQ(unchangedTicks, 0);
    }
}

TEST(Timeline, StartSetsStepIndexAndZeroesEveryField)
{
    for (int k = 1; k <= foldStepCount; ++k) {
        SCOPED_TRACE(stepName(k));
        std::memset(stepRecords[k].bytes, 0x5a, stepRecords[k].size);
        stepIndex = 0;
        foldSteps[k].start();
        EXPECT_EQ(stepIndex, k);
        EXPECT_EQ(snapshot(k), std::vector<unsigned char>(stepRecords[k].size, 0));
        runTicks(k, foldSteps[k].ticks);
        EXPECT_EQ(stepIndex, k) << "ticks leave the step index alone";
    }
}

TEST(Timeline, RestartFromAnyPointReplaysFromTheStart)
{
    for (int k = 1; k <= foldStepCount; ++k) {
        const FoldStep& step = foldSteps[k];
        step.start();
        runTicks(k, 1);
        const std::vector<unsigned char> firstTick = snapshot(k);
        runTicks(k, step.ticks - 1);
        const std::vector<unsigned char> end = snapshot(k);

        for (int restartAt : {1, step.ticks / 3, step.ticks / 2, step.ticks - 1, step.ticks + 50}) {
            SCOPED_TRACE(stepName(k) + " restarted after tick " + std::to_string(restartAt));
            step.start();
            runTicks(k, restartAt);
            step.start();
            runTicks(k, 1);
            EXPECT_EQ(snapshot(k), firstTick);
            runTicks(k, step.ticks - 1);
            EXPECT_EQ(snapshot(k), end) << "a second full run ends on exactly the same values";
        }
    }
}

TEST(Timeline, AStepWritesOnlyItsOwnRecord)
{
    for (int k = 1; k <= foldStepCount; ++k) {
        SCOPED_TRACE(stepName(k));
        for (int other = 1; other <= foldStepCount; ++other) {
            foldSteps[other].start();
            runTicks(other, other * 17); // somewhere mid-run, different per step
        }
        const std::vector<unsigned char> others = otherRecords(k);
        foldSteps[k].start();
        runTicks(k, foldSteps[k].ticks + 5);
        EXPECT_EQ(otherRecords(k), others);
    }
}

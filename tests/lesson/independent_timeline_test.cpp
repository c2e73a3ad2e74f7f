// Every tick of every step against an independent timeline: each step's
// timeline written out as its rules read (for each move, the test on the
// counters, the counter's increment, then the changes, in that order),
// with no table. The step's own table must give the same record, byte for
// byte, after every tick from its trigger to well past its end: the same
// single-precision sums, added in the same order within each tick.
#include "lesson/step_table.h"
#include "lesson/steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void tick1(Step1Record& s)
{
    if (s.phase1 <= 180) {
        s.phase1 += 1;
        s.flapAngle -= 1;
    }
}

void tick2(Step2Record& s)
{
    if (s.phase1 <= 180) {
        s.phase1 += 1;
        s.flapAngle += 1;
    }
}

void tick3(Step3Record& s)
{
    if (s.phase1 <= 20) {
        s.phase1 += 1;
        s.rise += 0.25f;
    }
    if (s.phase1 == 21 && s.phase2 <= 45) {
        s.phase2 += 1;
        s.spinAngle += 1;
        if (s.phase2 == 45)
            s.flapVisible = 1.0f;
    }
    if (s.phase2 == 46 && s.phase3 <= 90) {
        s.phase3 += 1;
        s.flapAngle -= 1;
    }
    if (s.phase3 == 91 && s.phase4 <= 70) {
        s.phase4 += 1;
        s.spread += 0.1f;
        s.tipSlide += 0.2f;
    }
}

void tick4(Step4Record& s)
{
    if (s.phase1 <= 180) {
        s.phase1 += 1;
        s.turnAngle += 1;
    }
    if (s.phase1 == 181 && s.phase2 <= 90) {
        s.phase2 += 1;
        s.flapAngle += 1;
    }
    if (s.phase2 == 91 && s.phase3 <= 70) {
        s.phase3 += 1;
        s.spread += 0.1f;
        s.tipSlide += 0.2f;
    }
}

void tick5(Step5Record& s)
{
    if (s.phase1 <= 71) {
        s.phase1 += 1;
        s.cornerInset += 0.1f;
        s.cornerRise += 0.043f;
        if (s.phase1 <= 35)
            s.cornerLift += 0.057f;
        else
            s.cornerLift -= 0.057f;
    }
    if (s.phase1 == 72 && s.phase2 <= 360) {
        s.phase2 += 1;
        if (s.phase2 <= 180)
            s.topFlapAngle += 1;
        else
            s.topFlapAngle -= 1;
    }
    if (s.phase2 == 361 && s.phase3 <= 71) {
        s.phase3 += 1;
        s.cornerInset -= 0.1f;
        s.cornerRise -= 0.043f;
        if (s.phase3 <= 35)
            s.cornerLift += 0.057f;
        else
            s.cornerLift -= 0.057f;
    }
}

// Step 6's fold, its lifts toward +z; step 7 makes it again toward -z.
template <class Fold> void petalTick(Fold& s, int32_t done, bool towardPlusZ)
{
    s.cornerInset += 0.1f;
    s.cornerRise += 0.043f;
    s.tipRise += 0.291f;
    if ((done <= 35) == towardPlusZ) {
        s.cornerLift += 0.057f;
        s.tipLift += 0.144f;
    } else {
        s.cornerLift -= 0.057f;
        s.tipLift -= 0.144f;
    }
}

void tick6(Step6Record& s)
{
    if (s.phase1 <= 68) {
        s.phase1 += 1;
        petalTick(s, s.phase1, true);
    }
}

void tick7(Step7Record& s)
{
    if (s.phase1 <= 180) {
        s.phase1 += 1;
        s.turnAngle += 1;
    }
    if (s.phase1 == 181 && s.phase2 <= 68) {
        s.phase2 += 1;
        petalTick(s, s.phase2, false);
    }
}

void tick8(Step8Record& s)
{
    if (s.phase1 <= 30) {
        s.phase1 += 1;
        s.openAngle += 1;
    }
    if (s.phase1 == 31 && s.phase2 <= 132) {
        s.phase2 += 1;
        if (s.phase2 <= 102) {
            s.tipSpread += 0.1f;
            s.tipLift += 0.06f;
            s.tipRise += 0.1f;
        } else {
            s.tipSpread -= 0.1f;
            s.tipLift -= 0.06f;
            s.tipRise += 0.2f;
        }
    }
    if (s.phase2 == 133 && s.phase3 <= 20) {
        s.phase3 += 1;
        s.openAngle -= 1;
        s.tipLift -= 0.145f;
    }
}

void tick9(Step9Record& s)
{
    if (s.phase1 <= 80) {
        s.phase1 += 1;
        s.headDrop += 0.05f;
        if (s.phase1 <= 40) {
            s.cornerInset += 0.005f;
            s.cornerLift += 0.01f;
        } else {
            s.cornerInset -= 0.005f;
            s.cornerLift -= 0.01f;
        }
    }
    if (s.phase1 == 81 && s.phase2 <= 100) {
        s.phase2 += 1;
        s.wingAngle += 1;
    }
}

// Plays step k's own timeline and the independent one side by side; the
// first tick where they part, or -1.
template <class Record> int firstDifference(int k, Record& played, void (*independent)(Record&))
{
    Record alone = {};
    foldSteps[k].start();
    const int last = foldSteps[k].ticks + 300;
    for (int tick = 0; tick <= last; ++tick) {
        if (tick > 0) {
            foldSteps[k].advance();
            independent(alone);
        }
        if (std::memcmp(&played, &alone, sizeof alone) != 0)
            return tick;
    }
    return -1;
}

} // namespace

TEST(IndependentTimeline, EveryTickOfEveryStepIsTheSameRecordByteForByte)
{
    const int parted[foldStepCount + 1] = {
        -1,
        firstDifference(1, Step1Anim, tick1),
        firstDifference(2, Step2Anim, tick2),
        firstDifference(3, Step3Anim, tick3),
        firstDifference(4, Step4Anim, tick4),
        firstDifference(5, Step5Anim, tick5),
        firstDifference(6, Step6Anim, tick6),
        firstDifference(7, Step7Anim, tick7),
        firstDifference(8, Step8Anim, tick8),
        firstDifference(9, Step9Anim, tick9),
    };
    for (int k = 1; k <= foldStepCount; ++k)
        EXPECT_EQ(parted[k], -1) << "step " << k << " parts from the independent timeline after tick " << parted[k];
}

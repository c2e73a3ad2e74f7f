// The steps' own tables against the lesson's timing as a learner meets it:
// what the step table and the phase table read from them (the steps'
// lengths, where each move and phase begins and ends), the steps' names,
// and the moves a phase at a time.
#include "lesson/phase_table.h"
#include "lesson/step_plan.h"
#include "lesson/step_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct StepTiming {
    int step;
    int32_t ticks;
    std::vector<int32_t> moveEnds;
};

// The tick each move ends on: the next move's first tick is the same one.
const StepTiming stepTimings[] = {
    {1, 181, {181}},
    {2, 181, {181}},
    {3, 226, {21, 66, 156, 226}}, // slide up, turn, raise, squash
    {4, 341, {181, 271, 341}},    // turn over, raise, squash
    {5, 503, {72, 432, 503}},     // sides in, top down and back, sides out
    {6, 69, {69}},
    {7, 249, {181, 249}},     // turn, petal fold
    {8, 183, {31, 163, 183}}, // open, swing the points, close
    {9, 181, {81, 181}},      // head down, wings down
};

TEST(StepPlan, EachStepsLengthAndMovesComeFromItsMoves)
{
    for (const StepTiming& t : stepTimings) {
        SCOPED_TRACE("step " + std::to_string(t.step));
        const StepPlan& plan = *stepPlans[t.step];
        EXPECT_EQ(foldSteps[t.step].ticks, t.ticks);
        EXPECT_EQ(plan.ticks, t.ticks);
        ASSERT_EQ(plan.moveCount, static_cast<int>(t.moveEnds.size()));
        for (int m = 0; m < plan.moveCount; ++m)
            EXPECT_EQ(plan.moveEnds[m], t.moveEnds[static_cast<size_t>(m)]) << "move " << m + 1;
    }
    EXPECT_EQ(foldSteps[0].ticks, 0);
    EXPECT_EQ(stepPlans[0]->phaseCount, 0);
}

struct PhaseRow {
    int step;
    char letter;
    int32_t firstTick;
    int32_t lastTick;
    DiagramKind kind;
};

// The lesson's phases in order, as the sheet's panels and the captions
// show them.
const PhaseRow phaseRows[] = {
    {1, 0, 0, 181, DiagramKind::fold},          {2, 0, 0, 181, DiagramKind::fold},
    {3, 'a', 0, 66, DiagramKind::reposition},   {3, 'b', 66, 156, DiagramKind::fold},
    {3, 'c', 156, 226, DiagramKind::squash},    {4, 'a', 0, 181, DiagramKind::turnOver},
    {4, 'b', 181, 271, DiagramKind::fold},      {4, 'c', 271, 341, DiagramKind::squash},
    {5, 'a', 0, 72, DiagramKind::fold},         {5, 'b', 72, 432, DiagramKind::foldAndUnfold},
    {5, 'c', 432, 503, DiagramKind::unfold},    {6, 0, 0, 69, DiagramKind::petal},
    {7, 'a', 0, 181, DiagramKind::turnOver},    {7, 'b', 181, 249, DiagramKind::petal},
    {8, 'a', 0, 31, DiagramKind::openLayers},   {8, 'b', 31, 163, DiagramKind::reverse},
    {8, 'c', 163, 183, DiagramKind::pressFlat}, {9, 'a', 0, 81, DiagramKind::reverse},
    {9, 'b', 81, 181, DiagramKind::fold},
};

TEST(StepPlan, ThePhaseTableIsEveryStepsPhasesInOrder)
{
    ASSERT_EQ(sizeof phaseRows / sizeof phaseRows[0], static_cast<size_t>(foldPhaseCount));
    int listed = 0;
    for (int step = 1; step <= foldStepCount; ++step)
        listed += stepPlans[step]->phaseCount;
    EXPECT_EQ(listed, foldPhaseCount) << "foldPhaseCount is the number of phases the steps list";
    for (int i = 0; i < foldPhaseCount; ++i) {
        const PhaseRow& row = phaseRows[i];
        const FoldPhase& phase = foldPhases[static_cast<size_t>(i)];
        SCOPED_TRACE("phase " + std::to_string(row.step) + (row.letter != 0 ? std::string(1, row.letter) : ""));
        EXPECT_EQ(phase.step, row.step);
        EXPECT_EQ(phase.letter, row.letter);
        EXPECT_EQ(phase.firstTick, row.firstTick);
        EXPECT_EQ(phase.lastTick, row.lastTick);
        EXPECT_EQ(phase.kind, row.kind);
        ASSERT_NE(phase.caption, nullptr);
        EXPECT_GT(std::strlen(phase.caption), 20u);
    }
}

TEST(StepPlan, EveryStepHasAShortNameForItsCaption)
{
    std::set<std::string> seen;
    for (int step = 0; step <= foldStepCount; ++step) {
        const char* name = foldSteps[step].name;
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_NE(name, nullptr);
        const std::string text = name;
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0]))) << "\"" << text << "\" after \"Step k: \"";
        EXPECT_LE(text.size(), 32u) << "\"" << text << "\" is short enough for a caption line";
        EXPECT_EQ(text.find_first_of(".:!"), std::string::npos) << "\"" << text << "\" is a name, not a sentence";
        EXPECT_TRUE(seen.insert(text).second) << "\"" << text << "\" names one step only";
    }
    EXPECT_STREQ(foldSteps[6].name, "the petal fold on the front");
}

// A phase's first tick is the one after the pose it starts from.
TEST(StepPlan, EachPhaseStartsOnTheTickAfterThePoseItStartsFrom)
{
    for (int i = 0; i < foldPhaseCount; ++i) {
        const FoldPhase& phase = foldPhases[static_cast<size_t>(i)];
        const int32_t start = phaseStartTick(i);
        SCOPED_TRACE("phase " + std::to_string(phase.step) + phase.letter);
        EXPECT_EQ(start, phase.firstTick + 1);
        EXPECT_EQ(phaseIndexAt(phase.step, start), i);
        EXPECT_EQ(&phaseAt(phase.step, start), &phase);
        EXPECT_EQ(phaseIndexAt(phase.step, phase.lastTick), i) << "the pose it ends in is still its own";
        if (phase.firstTick > 0) {
            EXPECT_EQ(phaseIndexAt(phase.step, phase.firstTick), i - 1) << "the tick before is the phase before's";
        }
    }
    EXPECT_EQ(phaseIndexAt(3, 0), 2) << "tick 0 belongs to the step's first phase";
    EXPECT_EQ(phaseIndexAt(3, 900), 4) << "past its end a step stays in its last phase";
}

struct JumpCase {
    int step;
    int32_t tick;
    bool forward;
    bool lands;
    int toStep;
    int32_t toTick;
};

const JumpCase jumpCases[] = {
    // Forward: the next phase's first tick, into the next step after a step's last phase.
    {0, 0, true, true, 1, 1},
    {1, 1, true, true, 2, 1},
    {3, 1, true, true, 3, 67},
    {3, 66, true, true, 3, 67}, // 3a's last pose
    {3, 67, true, true, 3, 157},
    {3, 226, true, true, 4, 1},
    {5, 432, true, true, 5, 433},
    {5, 503, true, true, 6, 1},
    {9, 81, true, true, 9, 82},
    {9, 82, true, false, 0, 0}, // 9b is the lesson's last phase
    {9, 181, true, false, 0, 0},
    // Back: the current phase's first tick, or the one before from there.
    {5, 433, false, true, 5, 73}, // from 5c's start twice to 5a
    {5, 73, false, true, 5, 1},
    {5, 200, false, true, 5, 73},
    {5, 432, false, true, 5, 73}, // 5b's last pose
    {5, 1, false, true, 4, 272},  // into step 4's last phase
    {6, 1, false, true, 5, 433},
    {6, 69, false, true, 6, 1},
    {1, 90, false, true, 1, 1},
    {1, 1, false, false, 0, 0}, // the lesson's first phase, at its start
    {0, 0, false, false, 0, 0}, // the flat sheet
};

TEST(StepPlan, APhaseAtATimeGoesToThePhasesFirstTicksAcrossSteps)
{
    for (const JumpCase& c : jumpCases) {
        SCOPED_TRACE(std::string(c.forward ? "next" : "previous") + " from step " + std::to_string(c.step) + " tick " +
                     std::to_string(c.tick));
        const std::optional<PhaseStart> to =
            c.forward ? nextPhaseStart(c.step, c.tick) : previousPhaseStart(c.step, c.tick);
        ASSERT_EQ(to.has_value(), c.lands);
        if (to) {
            EXPECT_EQ(to->step, c.toStep);
            EXPECT_EQ(to->tick, c.toTick);
        }
    }
}

TEST(StepPlan, StepsForwardAndBackVisitEveryPhaseOnce)
{
    std::vector<PhaseStart> forward;
    for (std::optional<PhaseStart> at = nextPhaseStart(0, 0); at; at = nextPhaseStart(at->step, at->tick))
        forward.push_back(*at);
    std::vector<PhaseStart> back;
    const int last = foldStepCount;
    for (std::optional<PhaseStart> at = previousPhaseStart(last, foldSteps[last].ticks); at;
         at = previousPhaseStart(at->step, at->tick))
        back.insert(back.begin(), *at);
    ASSERT_EQ(forward.size(), static_cast<size_t>(foldPhaseCount));
    ASSERT_EQ(back.size(), static_cast<size_t>(foldPhaseCount));
    for (int i = 0; i < foldPhaseCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        EXPECT_EQ(forward[at].step, foldPhases[at].step);
        EXPECT_EQ(forward[at].tick, phaseStartTick(i));
        EXPECT_EQ(back[at].step, forward[at].step);
        EXPECT_EQ(back[at].tick, forward[at].tick);
    }
}

// A table whose phases do not end on its moves in order is refused (where
// it is made constinit, it does not compile).
struct Probe {
    int32_t phase1;
    int32_t phase2;
    int32_t angle;
};

constexpr Change<Probe> turn[] = {add(&Probe::angle, 1)};
constexpr Move<Probe> probeMoves[] = {{&Probe::phase1, 10, turn}, {&Probe::phase2, 5, turn}};

TEST(StepPlan, PhasesThatDoNotEndOnTheMovesInOrderAreRefused)
{
    const StepPhase good[] = {{1, DiagramKind::fold, "one"}, {2, DiagramKind::fold, "two"}};
    const StepPlan plan = planOf(probeMoves, good, "c");
    EXPECT_EQ(plan.ticks, 14);
    EXPECT_EQ(plan.phaseFirstTick(1), 10);
    EXPECT_EQ(plan.phaseLastTick(1), 14);

    const StepPhase endsEarly[] = {{1, DiagramKind::fold, "one"}};
    const StepPhase backwards[] = {{2, DiagramKind::fold, "one"}, {1, DiagramKind::fold, "two"}};
    const StepPhase pastTheEnd[] = {{1, DiagramKind::fold, "one"}, {3, DiagramKind::fold, "two"}};
    EXPECT_ANY_THROW(planOf(probeMoves, endsEarly, "c"));
    EXPECT_ANY_THROW(planOf(probeMoves, backwards, "c"));
    EXPECT_ANY_THROW(planOf(probeMoves, pastTheEnd, "c"));
}

} // namespace

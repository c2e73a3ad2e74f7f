/*
 * Copies the sides pointer of each step plan, entry 0 included, into one array; the strings stay
 * with the plans.
 */
#include "lesson/paper_sides.h"

#include "lesson/step_plan.h"

namespace {

std::array<const char*, foldStepCount + 1> collectSides()
{
    std::array<const char*, foldStepCount + 1> sides{};
    for (int step = 0; step <= foldStepCount; ++step)
        sides[static_cast<size_t>(step)] = stepPlans[step]->sides;
    return sides;
}

} // namespace

const std::array<const char*, foldStepCount + 1> paperSides = collectSides();

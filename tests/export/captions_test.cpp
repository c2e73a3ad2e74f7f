// The captions' table of fold senses against the folds' motion: the senses
// the captions keep (so that they need no GL) are those deriveSymbols reads
// from each phase on real Mesa, seen as its panel sees it.
#include "export/captions.h"
#include "export/fold_symbols.h"
#include "export/sheet.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table's row for a phase, as the motion gives it.
std::string senseRow(const FoldPhase& phase, const PhaseSymbols& symbols)
{
    std::string lines;
    for (const FoldLine& line : symbols.lines)
        lines += line.valley ? 'v' : 'm';
    return "{\"" + phaseLabel(phase) + "\", \"" + lines + "\", " + (symbols.creases.empty() ? "false" : "true") + "}";
}

TEST(CaptionSenses, AreWhatTheFoldsMotionGives)
{
    const OffscreenGL context;
    ASSERT_TRUE(context.ok()) << "no off-screen GL context";
    for (int i = 0; i < foldPhaseCount; ++i) {
        const FoldPhase& phase = foldPhases[i];
        SCOPED_TRACE("phase " + phaseLabel(phase));
        PhaseSymbols symbols;
        std::string error;
        ASSERT_TRUE(deriveSymbols(phase, lessonModelview(phase.view), symbols, error)) << error;
        const PhaseFoldSenses& kept = phaseFoldSenses[i];
        const std::string row =
            std::string("{\"") + kept.label + "\", \"" + kept.lines + "\", " + (kept.creases ? "true" : "false") + "}";
        // On a change of the folds, the row to put in phaseFoldSenses.
        EXPECT_EQ(row, senseRow(phase, symbols));
    }
}

} // namespace

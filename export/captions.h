// The lesson's captions as text, for a screen reader or a page of one's
// own: every step with its line, and every phase with its panel label, its
// sentence and the diagram symbols the sheet draws for it. Plain data: no
// GL, no rendering process.
#pragma once

#include "export/export_jobs.h"
#include "lesson/phase_table.h"

#include <string>

// What the sheet's symbols of a phase say that only the fold's motion
// tells (fold_symbols.h's deriveSymbols): the sense of each fold line in
// its order, 'v' valley and 'm' mountain, and whether it leaves creases.
// Kept here, in the phases' order, so that the captions need no GL; the
// captions' tests derive them again from the motion and compare.
struct PhaseFoldSenses {
    const char* label; // the phase's panel label (phaseLabel), for the reader
    const char* lines;
    bool creases;
};

extern const PhaseFoldSenses phaseFoldSenses[foldPhaseCount];

// The key's words for what the sheet draws on `phase` ("squash, valley
// fold"), from its kind and `senses`.
std::string symbolWords(const FoldPhase& phase, const PhaseFoldSenses& senses);

// Plain text or Markdown, into settings.output or, when that is empty,
// onto standard output.
bool exportCaptions(bool markdown, const JobSettings& settings, std::string& error);

// The lesson's captions, as exportCaptions writes them.
std::string captionsText(bool markdown);

/*
 * Builds the lesson's captions as plain text or Markdown and writes them to a file or to standard
 * output. captionsText walks foldPhases once, opens a heading whenever the step number changes,
 * and asks symbolWords for the words that go with each phase. That call pairs the phase with the
 * row of phaseFoldSenses at the same index, so the two tables must stay in step. exportCaptions
 * tests the output path before the text is built, and a named file replaces its target only
 * through commitOutputFile at the end.
 */
#include "export/captions.h"

#include "export/sheet.h"
#include "image/output_file.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Each row is found by its index alone; the label is not compared here. A row too few would
// compile and leave a null `lines`, which symbolWords reads through.
const PhaseFoldSenses phaseFoldSenses[foldPhaseCount] = {
    {"1", "v", false},   {"2", "v", false},   {"3a", "", false},  {"3b", "v", false},   {"3c", "v", false},
    {"4a", "", false},   {"4b", "v", false},  {"4c", "v", false}, {"5a", "vv", false},  {"5b", "v", true},
    {"5c", "", true},    {"6", "vvv", false}, {"7a", "", false},  {"7b", "vvv", false}, {"8a", "", false},
    {"8b", "mm", false}, {"8c", "", false},   {"9a", "m", false}, {"9b", "vm", false},
};

std::string symbolWords(const FoldPhase& phase, const PhaseFoldSenses& senses)
{
    std::vector<std::string> words;
    // Keeps the first of equal words, so "vv" gives "valley fold" once, while "vm" gives "valley
    // fold, mountain fold".
    auto add = [&](const std::string& word) {
        for (const std::string& w : words) {
            if (w == word)
                return;
        }
        words.push_back(word);
    };
    switch (phase.kind) {
    case DiagramKind::turnOver: add("turn over"); break;
    case DiagramKind::squash: add("squash"); break;
    case DiagramKind::pressFlat: add("press flat"); break;
    case DiagramKind::petal: add("petal fold"); break;
    case DiagramKind::reverse: add("reverse fold"); break;
    case DiagramKind::foldAndUnfold: add("fold and unfold"); break;
    case DiagramKind::unfold: add("unfold"); break;
    case DiagramKind::openLayers: add("arrows of the layers opening"); break;
    case DiagramKind::reposition: add("the arrow of the turn"); break;
    default: break;
    }
    // The words "fold and unfold" stand for the fold lines too, so no separate sense is added.
    if (phase.kind != DiagramKind::foldAndUnfold) {
        for (const char* sense = senses.lines; *sense != '\0'; ++sense)
            add(*sense == 'v' ? "valley fold" : "mountain fold");
    }
    if (senses.creases)
        add("leaves creases");
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : ", ") + words[i];
    return text;
}

std::string captionsText(bool markdown)
{
    std::string text = markdown ? "# Folding a paper crane\n" : "Folding a paper crane\n";
    int step = 0;
    for (int i = 0; i < foldPhaseCount; ++i) {
        const FoldPhase& phase = foldPhases[i];
        // Relies on a step's phases being next to each other; a step that came back later would
        // get a second heading.
        if (phase.step != step) {
            step = phase.step;
            text += std::string("\n") + (markdown ? "## " : "") + "Step " + std::to_string(step) + ": " +
                    foldSteps[step].caption + "\n\n";
        }
        const std::string words = symbolWords(phase, phaseFoldSenses[i]);
        const std::string label = phaseLabel(phase);
        if (markdown)
            text += "- **" + label + "** " + phase.caption + (words.empty() ? "" : " *Symbols: " + words + ".*") + "\n";
        else
            text += "  " + label + ". " + phase.caption + (words.empty() ? "" : " Symbols: " + words + ".") + "\n";
    }
    return text;
}

bool exportCaptions(bool markdown, const JobSettings& settings, std::string& error)
{
    if (!settings.output.empty() && !checkOutputFile(settings.output, error))
        return false;
    const std::string text = captionsText(markdown);
    if (settings.output.empty()) {
        // The flush matters: a full disk or closed pipe may show only when the buffered text goes
        // out.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write to standard output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    OutputFile out;
    if (!openOutputFile(out, settings.output, error))
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out.stream) != text.size()) {
        // Read the reason before abandoning the file, while the stream that failed is still at
        // hand.
        const int reason = outputWriteError(out);
        abandonOutputFile(out);
        error = "cannot write " + settings.output + ": " + std::strerror(reason != 0 ? reason : EIO);
        return false;
    }
    return commitOutputFile(out, error);
}

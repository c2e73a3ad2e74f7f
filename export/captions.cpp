/*
 * Writes the lesson out as text, one heading for each step and one line for each phase, with the
 * diagram symbols named in words. The symbols are derived from the folds through the off-screen
 * renderer, which is opened and closed around the loop. The whole text is built in memory before
 * the output is opened, so a failure in the derivation leaves no file begun.
 */
#include "export/captions.h"

#include "export/fold_symbols.h"
#include "export/frame_render.h"
#include "export/sheet.h"
#include "image/output_file.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The key's words for what the sheet draws on a phase.
std::string symbolWords(const FoldPhase& phase, const PhaseSymbols& symbols)
{
    // Words in the order they were found, each once: a squash with two valley lines that leaves
    // creases gives "squash, valley fold, leaves creases".
    std::vector<std::string> words;
    auto add = [&](const std::string& word) {
        for (const std::string& w : words) {
            if (w == word)
                return;
        }
        words.push_back(word);
    };
    // Kinds that fall to the default have no word of their own; their fold lines below speak for
    // them.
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
    // "Fold and unfold" already covers its lines, so valley or mountain is not named as well.
    if (phase.kind != DiagramKind::foldAndUnfold) {
        for (const FoldLine& line : symbols.lines)
            add(line.valley ? "valley fold" : "mountain fold");
    }
    if (!symbols.creases.empty())
        add("leaves creases");
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : ", ") + words[i];
    return text;
}

} // namespace

// On false the text may hold the phases done so far, so callers must not use it.
bool captionsText(bool markdown, std::string& text, std::string& error)
{
    if (!openFrameRenderer(false, error))
        return false;
    text = markdown ? "# Folding a paper crane\n" : "Folding a paper crane\n";
    // Steps count from 1, so 0 differs from the first phase's step and the first heading gets
    // written.
    int step = 0;
    bool ok = true;
    for (int i = 0; ok && i < foldPhaseCount; ++i) {
        const FoldPhase& phase = foldPhases[i];
        // A heading is written whenever the step number changes, which relies on the table keeping
        // the phases of a step together.
        if (phase.step != step) {
            step = phase.step;
            text += std::string("\n") + (markdown ? "## " : "") + "Step " + std::to_string(step) + ": " +
                    foldSteps[step].caption + "\n\n";
        }
        // Made anew for each phase, so no symbols carry over from the one before.
        PhaseSymbols symbols;
        // Seen as its panel sees it, for the sense of each fold.
        ok = deriveSymbols(phase, lessonModelview(phase.view), symbols, error);
        const std::string words = symbolWords(phase, symbols);
        const std::string label = phaseLabel(phase);
        if (markdown)
            text += "- **" + label + "** " + phase.caption + (words.empty() ? "" : " *Symbols: " + words + ".*") + "\n";
        else
            text += "  " + label + ". " + phase.caption + (words.empty() ? "" : " Symbols: " + words + ".") + "\n";
    }
    // Reached after a failed phase too, since the loop ends by its condition and not by a return.
    closeFrameRenderer();
    return ok;
}

bool exportCaptions(bool markdown, const JobSettings& settings, std::string& error)
{
    // Tried before the renderer is opened, so that a path that cannot be written is reported
    // without the work of deriving symbols.
    if (!settings.output.empty() && !checkOutputFile(settings.output, error))
        return false;
    std::string text;
    if (!captionsText(markdown, text, error))
        return false;
    if (settings.output.empty()) {
        // The flush is part of the test: output is buffered, and a full disk or closed pipe may
        // show only when the buffer is written out.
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
        // Kept before the clean-up, whose own system calls may overwrite errno.
        const int reason = errno;
        abandonOutputFile(out);
        error = settings.output + ": " + std::strerror(reason);
        return false;
    }
    // The commit can still fail, and its result is the result of the whole export.
    return commitOutputFile(out, error);
}

/*
 * Picks the caption's words from fixed text or the step and phase tables. A step outside 1 to
 * foldStepCount gets the flat-sheet title and sentence; any other gets a title formatted from its
 * number and name, and a pointer to the sentence phaseAt finds for the tick.
 */
#include "lesson/caption.h"

#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"

#include <cstdio>

namespace {

const char flatSheetTitle[] = "Start with a square sheet, white side up";
const char flatSheetSentence[] =
    "Press 1 to watch the first fold. PageDown goes on a phase at a time, PageUp goes back, Space pauses; "
    "P colours one side of the paper, V turns each fold to where it shows best.";

} // namespace

LessonCaption lessonCaption(int32_t step, int32_t tick)
{
    LessonCaption caption = {};
    if (step < 1 || step > foldStepCount) {
        std::snprintf(caption.title, sizeof caption.title, "%s", flatSheetTitle);
        caption.sentence = flatSheetSentence;
        return caption;
    }
    // A name too long for the title is cut short and still terminated.
    std::snprintf(caption.title, sizeof caption.title, "Step %d: %s", static_cast<int>(step), foldSteps[step].name);
    caption.sentence = phaseAt(step, tick).caption;
    return caption;
}

LessonCaption currentCaption()
{
    return lessonCaption(stepIndex, stepTick);
}

char* captionLine(const LessonCaption& caption, char* text, int size)
{
    // With a size of zero or less nothing is written, not even a terminator.
    if (size > 0)
        std::snprintf(text, static_cast<size_t>(size), "%s. %s", caption.title, caption.sentence);
    return text;
}

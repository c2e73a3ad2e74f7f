// The caption of the lesson's current state, in words: the step's number
// and name and the sentence of the phase the shown tick belongs to (from
// the phase table, lesson/phase_table.h), or on the flat sheet how to
// start. The window's caption band and the page both show this text.
#pragma once

#include <cstdint>

struct LessonCaption {
    char title[96];       // "Step 6: the petal fold on the front"
    const char* sentence; // what to do in the phase shown; never null
};

// The caption for step `step` (0: the flat sheet) shown at tick `tick`
// (ticks since its trigger, 0 to its last): the phase is phaseAt's, so a
// phase's last tick still shows its sentence and the tick after it the
// next phase's.
LessonCaption lessonCaption(int32_t step, int32_t tick);

// The caption of what the lesson shows now (stepIndex at stepTick).
LessonCaption currentCaption();

// The caption as one text, title and sentence: "Step 6: ... . Lift ...".
// Writes at most `size` bytes, terminated; returns `text`.
char* captionLine(const LessonCaption& caption, char* text, int size);

// What the page (platform/web/site) calls in the module, in the web build
// only: the lesson's caption for its live region, and the learner's
// switches for its buttons and for what it remembers in localStorage. The
// page calls them between frames, from its own event handlers, as
// Module._ambrelCaptionText() and so on (or through Module.ccall).
// Phase jumps need no call of their own: the page's "Phase back" and "Next
// phase" buttons send PageUp (VK_PRIOR, 0x21) and PageDown (VK_NEXT, 0x22)
// as its other buttons send their keys, so they act exactly as the keys do.
//
//   int ambrelCaptionSerial()          changes whenever the caption does:
//                                      the page polls it each animation
//                                      frame and reads the text on a change
//   const char* ambrelCaptionTitle()   "Step 6: the petal fold on the front"
//   const char* ambrelCaptionSentence() what to do in the phase shown
//   const char* ambrelCaptionText()    both as one line, for the live region
//                                      (on the flat sheet its start line
//                                      names the page's buttons with the
//                                      keys)
//   const char* ambrelLongestCaptionText() the longest of them all, so
//                                      that the page keeps room for it
//   int ambrelStepShown()              the step shown, 0 the flat sheet
//   int ambrelCaptionsShown()          C's switch (the canvas never draws
//   void ambrelSetCaptionsShown(int)   the band: the page shows the text)
//   int ambrelGuidedView()             V's switch
//   void ambrelSetGuidedView(int)
//   int ambrelPaperColoured()          P's switch
//   void ambrelSetPaperColoured(int)
//   int ambrelPaperColourDrawn()       1 where this build draws the two
//                                      colours, else 0 (the page then
//                                      hides its "Paper colour" button)
//
// The strings are the module's own, valid until the next call.
#ifdef __EMSCRIPTEN__

#include "lesson/caption.h"
#include "lesson/controller.h"
#include "lesson/learner_options.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "render/paper_look.h"

#include <emscripten.h>

#include <cstring>
#include <string>

namespace {

LessonCaption shown = {};
int serial = 0;
char line[512];

// The flat sheet's start line on the page: the keys' line of the window,
// with the page's buttons that do the same.
const char pageFlatSheetSentence[] =
    "Press 1 or tap the button 1 to watch the first fold. Next phase (PageDown) goes on a phase at a time, "
    "Phase back (PageUp) goes back.";

// The caption as the page shows it.
LessonCaption pageCaption(const LessonCaption& caption)
{
    LessonCaption page = caption;
    if (caption.sentence == lessonCaption(0, 0).sentence)
        page.sentence = pageFlatSheetSentence;
    return page;
}

bool sameCaption(const LessonCaption& a, const LessonCaption& b)
{
    return a.sentence == b.sentence && std::strcmp(a.title, b.title) == 0;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int ambrelCaptionSerial()
{
    const LessonCaption now = currentCaption();
    if (shown.sentence == nullptr || !sameCaption(now, shown)) {
        shown = now;
        ++serial;
    }
    return serial;
}

EMSCRIPTEN_KEEPALIVE const char* ambrelCaptionTitle()
{
    ambrelCaptionSerial();
    return shown.title;
}

EMSCRIPTEN_KEEPALIVE const char* ambrelCaptionSentence()
{
    ambrelCaptionSerial();
    return pageCaption(shown).sentence;
}

EMSCRIPTEN_KEEPALIVE const char* ambrelCaptionText()
{
    ambrelCaptionSerial();
    return captionLine(pageCaption(shown), line, sizeof line);
}

EMSCRIPTEN_KEEPALIVE const char* ambrelLongestCaptionText()
{
    static std::string longest;
    char text[sizeof line];
    captionLine(pageCaption(lessonCaption(0, 0)), text, sizeof text);
    longest = text;
    for (const FoldPhase& phase : foldPhases) {
        captionLine(lessonCaption(phase.step, phase.lastTick), text, sizeof text);
        if (std::strlen(text) > longest.size())
            longest = text;
    }
    return longest.c_str();
}

EMSCRIPTEN_KEEPALIVE int ambrelStepShown()
{
    return stepIndex >= 1 && stepIndex <= foldStepCount ? static_cast<int>(stepIndex) : 0;
}

EMSCRIPTEN_KEEPALIVE int ambrelCaptionsShown()
{
    return captionsShown ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void ambrelSetCaptionsShown(int on)
{
    captionsShown = on != 0;
}

EMSCRIPTEN_KEEPALIVE int ambrelGuidedView()
{
    return guidedViewOn ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void ambrelSetGuidedView(int on)
{
    guidedViewOn = on != 0;
}

EMSCRIPTEN_KEEPALIVE int ambrelPaperColoured()
{
    return paperTwoColoured ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void ambrelSetPaperColoured(int on)
{
    paperTwoColoured = on != 0;
}

EMSCRIPTEN_KEEPALIVE int ambrelPaperColourDrawn()
{
    return paperLookDrawn() ? 1 : 0;
}

} // extern "C"

#endif

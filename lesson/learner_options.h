// What the learner switches on for the live lesson, each off at start (the
// lesson's own look) unless the command line or the remembered settings
// say otherwise:
//
//   C   captions: the step and what to do in the phase shown, in words
//   P   the paper's two sides: one side coloured, the other white
//   V   the guided view: each phase shown from the view its panel on the
//       sheet uses (lesson/guided_view.h)
//
// The controller (updateFrame) runs the keys each frame from the key
// table, so the window's keys and a page's buttons alike switch them.
#pragma once

#include <cstdint>

struct PaperRgb {
    uint8_t r, g, b;
};

extern bool captionsShown;
extern bool paperTwoColoured;
extern PaperRgb paperColour; // the coloured side, while paperTwoColoured
extern bool guidedViewOn;
extern bool optionLatch[3]; // C, P, V
// Counts the switches made by the keys: the settings are written when it
// changes (app/settings.h).
extern int32_t optionSwitches;

// The coloured side's colour when nothing names one: the kami red of
// --color red.
extern const PaperRgb defaultPaperColour;

// C, P and V, each a trigger with its latch.
void moveOptionKeys();

// A named colour of --color; an alias (another spelling) is taken but not
// listed.
struct PaperColourName {
    const char* name;
    PaperRgb rgb;
    bool alias;
};
const int paperColourNameCount = 9;
extern const PaperColourName paperColourNames[paperColourNameCount];

// A colour as `--color` names it, in any case: none (white on both sides:
// `coloured` false), a name of paperColourNames or #RRGGBB. False for anything else.
bool parsePaperColour(const char* text, bool& coloured, PaperRgb& colour);
// The name parsePaperColour reads back as `colour`: its name in the list,
// else #rrggbb. `text` holds at least 8 bytes.
const char* paperColourName(PaperRgb colour, char* text);
// The names for an error line: "none, #RRGGBB or one of grey, red, ...".
extern const char paperColourChoices[];

/*
 * Holds the learner's switches and the paper colour, and turns colours into text and back.
 * moveOptionKeys flips a flag once per key press through triggerWithLatch. parsePaperColour and
 * paperColourName work from the same table, so a name that one gives the other can read.
 */
#include "lesson/learner_options.h"

#include "lesson/controller.h"
#include "state/program_state.h"

#include <cstdio>
#include <cstring>

bool captionsShown = false;
bool paperTwoColoured = false;
bool guidedViewOn = false;
bool optionLatch[3] = {};
int32_t optionSwitches = 0;

// Strong beside white, so that the side up is plain on any screen; the
// sheet's light grey (--color grey) is close to white there.
const PaperRgb defaultPaperColour = {230, 90, 80};
PaperRgb paperColour = defaultPaperColour;

const char paperColourChoices[] = "none, #RRGGBB or one of grey, red, orange, yellow, green, blue, purple, pink";

// The names and colours that --color takes, in the program and in
// ambrel-export alike.
const PaperColourName paperColourNames[paperColourNameCount] = {
    {"grey", {208, 208, 208}, false},  {"gray", {208, 208, 208}, true},    {"red", {230, 90, 80}, false},
    {"orange", {245, 160, 60}, false}, {"yellow", {245, 220, 80}, false},  {"green", {110, 190, 110}, false},
    {"blue", {110, 160, 230}, false},  {"purple", {170, 120, 200}, false}, {"pink", {240, 160, 190}, false},
};

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ASCII letters compared without their case.
bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    // The loop stops at the end of the shorter text, so the names match only if both ended: "red"
    // against "redder" compares a terminator with "d" and fails.
    return *a == *b;
}

void switchOption(unsigned char key, bool& latch, bool& option)
{
    if (triggerWithLatch(key, latch)) {
        option = !option;
        // Counts each flip, so switching an option on and off again adds 2.
        ++optionSwitches;
    }
}

} // namespace

void moveOptionKeys()
{
    switchOption('C', optionLatch[0], captionsShown);
    switchOption('P', optionLatch[1], paperTwoColoured);
    switchOption('V', optionLatch[2], guidedViewOn);
}

bool parsePaperColour(const char* text, bool& coloured, PaperRgb& colour)
{
    if (text == nullptr)
        return false;
    // The colour is left as it was here, since only `coloured` changes.
    if (sameName(text, "none")) {
        coloured = false;
        return true;
    }
    for (const PaperColourName& c : paperColourNames) {
        if (sameName(text, c.name)) {
            coloured = true;
            colour = c.rgb;
            return true;
        }
    }
    // The length is settled first, so the six digits read below are sure to exist.
    if (std::strlen(text) != 7 || text[0] != '#')
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hexDigit(text[i + 1]);
        if (v[i] < 0)
            return false;
    }
    // The outputs are set only after every digit has passed, so a refused text leaves both
    // unchanged. Two digits make one byte: "5A" is 5 * 16 + 10 = 90.
    coloured = true;
    colour = {static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
              static_cast<uint8_t>(v[4] * 16 + v[5])};
    return true;
}

const char* paperColourName(PaperRgb colour, char* text)
{
    // The first match wins: 208, 208, 208 gives "grey", because it stands before its alias "gray"
    // in the table.
    for (const PaperColourName& c : paperColourNames) {
        if (c.rgb.r == colour.r && c.rgb.g == colour.g && c.rgb.b == colour.b) {
            // Eight bytes are enough: the longest names have six letters, and #rrggbb takes seven
            // characters and the terminator. A longer name added to the table would be cut and no
            // longer read back.
            std::snprintf(text, 8, "%s", c.name);
            return text;
        }
    }
    std::snprintf(text, 8, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

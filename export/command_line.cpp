// ambrel-export's command line. One table holds each option: its names,
// the verbs that take it, its value (a number and its range, names, or a
// parser of its own), the error for a value it does not take and what each
// verb's manual says of it. The parsing, the errors and the option lists
// of --help are made from it; the manual page's lists are checked against
// --help (tests/package/manual_test.cpp).
#include "export/command_line.h"

#include "export/output_formats.h"
#include "export/workers.h"
#include "lesson/learner_options.h"
#include "lesson/step_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

// usageText prints this head, then the list made by optionList, then the matching tail, so a head
// has to end where the first option entry can follow. Heads and tails are not passed through
// filled: a field such as {most} would be printed as it stands, and the numbers typed here have to
// be kept equal to the tables by hand.
const char generalHead[] =
    "NAME\n"
    "    ambrel-export - the Ambrel crane lesson as a printable sheet, animations and stills\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export sheet -o FILE.pdf|FILE.png [--paper a4|letter] [--dpi N] [--large] [--color COLOR]\n"
    "    ambrel-export animation (--step N | --lesson) -o FILE.gif [--fps N] [--hold S] [--speed 1/2|1/4|1/8]\n"
    "                     [look]\n"
    "    ambrel-export still --step N [--tick N] -o FILE.png [look]\n"
    "    ambrel-export frames --step N -o FOLDER [--speed 1/2|1/4|1/8] [look]\n"
    "    ambrel-export captions [-o FILE.txt|FILE.md] [--format text|markdown]\n"
    "    ambrel-export VERB --help\n"
    "    ambrel-export --version\n"
    "\n"
    "DESCRIPTION\n"
    "    Every picture is a frame of the real lesson: Ambrel's own fold steps,\n"
    "    drawing and GL state, rendered off-screen by Mesa through EGL (no\n"
    "    display needed). A tick is one frame of the lesson; the program shows\n"
    "    60 a second, so step 3 (226 ticks) lasts 3.77 s.\n"
    "\n"
    "    look: [--size WxH] [--text|--no-text] [--background black|white|transparent]\n"
    "          [--edge|--no-edge] [--frame window|pose|lesson|run] [--yaw DEG] [--pitch DEG]\n"
    "          [--color COLOR]\n"
    "    (see ambrel-export still --help)\n"
    "\n"
    "COMMON OPTIONS\n"
    "    Each option is given once. Numbers are written in digits (a minus\n"
    "    before a negative one); named values (a4, black, window, markdown, red,\n"
    "    none, ...) in any case.\n";

// Follows the last option entry directly; the newline it starts with is the blank line between the
// list and the next heading. The other tails begin the same way.
const char generalTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0  the output was written (or --help or --version printed their text)\n"
    "    1  it could not be written (the path and the system's reason are given),\n"
    "       there is not enough memory for the picture, there is no off-screen\n"
    "       OpenGL, or the sheet's font, Liberation Sans (fonts-liberation, also\n"
    "       the caption bar's), is missing; nothing is left half-written\n"
    "    2  bad usage: the option, what was wrong and the values allowed are given\n"
    "\n"
    "EXAMPLES\n"
    "    ambrel-export sheet -o crane.pdf\n"
    "    ambrel-export animation --step 3 -o step3.gif\n"
    "    ambrel-export still --step 6 --tick 35 --yaw 30 --pitch -15 -o s6.png\n"
    "\n"
    "ENVIRONMENT\n"
    "    TMPDIR              where an animation's parts are kept while it is\n"
    "                        encoded (default /tmp)\n";

// The synopsis shows --dpi for the .png form only, because completeCommand refuses it together
// with a .pdf. The 300 dpi named for PDF pictures is the value completeCommand sets there.
const char sheetHead[] =
    "NAME\n"
    "    ambrel-export sheet - the lesson as a folding diagram, to print and fold from\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export sheet -o FILE.pdf [--paper a4|letter] [--large] [--color COLOR]\n"
    "    ambrel-export sheet -o FILE.png [--paper a4|letter] [--dpi N] [--large] [--color COLOR]\n"
    "\n"
    "DESCRIPTION\n"
    "    Four pages (more with --large). The first starts with the title and a\n"
    "    key to the symbols (valley fold, mountain fold, fold and unfold, unfold,\n"
    "    crease, turn over, rotate, view changes, squash, press flat, petal fold,\n"
    "    reverse fold). Then every phase of every step has a panel (3a, 3b, 3c,\n"
    "    ...), the panels of a step on one page: the paper before that phase, the\n"
    "    step's panels at one scale, larger as the model gets smaller, every\n"
    "    picture at least 30 mm across, the symbols of its fold drawn over it,\n"
    "    and a sentence on what to do. The fold lines, arrows and creases are\n"
    "    found from the lesson's own motion. The last panel shows the finished\n"
    "    crane, larger and turned so that both wings, the neck and the tail show.\n"
    "    The paper's coloured side is light grey, so a learner sees which side is\n"
    "    up; the text is set in Liberation Sans (fonts-liberation) on every\n"
    "    machine. A .pdf has vector text and symbols and 300-dpi pictures; a .png\n"
    "    is the pages side by side as one picture.\n"
    "\n"
    "OPTIONS\n";

const char sheetTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given) or Liberation\n"
    "    Sans missing, 2 bad usage.\n";

// The synopsis has two lines because completeCommand wants exactly one of --step and --lesson. The
// step count, the tick rate and the slowdowns are typed in words here, while the code takes them
// from foldStepCount, ticksPerSecond and speedNames; a change to one of those needs a change here.
const char animationHead[] =
    "NAME\n"
    "    ambrel-export animation - a step, or the whole lesson, as an animated GIF\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export animation --step N -o FILE.gif [--fps N] [--hold S] [--speed 1/N] [look]\n"
    "    ambrel-export animation --lesson -o FILE.gif [--fps N] [--hold S] [--speed 1/N] [look]\n"
    "\n"
    "DESCRIPTION\n"
    "    The step's ticks as frames, from its first tick to its end pose, at the\n"
    "    program's 60 ticks a second: at --fps 30 every other tick is kept. The\n"
    "    GIF lasts the ticks / 60 s (2, 4 or 8 times that with --speed) plus the\n"
    "    holds (to the GIF's 1/100 s), and loops. --lesson plays the nine steps\n"
    "    one after another, each from its start. By default the frames have no\n"
    "    help lines and no prompt but a caption bar at the bottom, in black and\n"
    "    white: the step and what to do in its phase (\"Step 5b  Fold the top\n"
    "    triangle down ...\"), changing as the lesson goes on; --text gives the\n"
    "    program's frame instead. The palette is exact (black, white, the help\n"
    "    text's blue, the prompt's red and the paper's --color); nothing is\n"
    "    dithered.\n"
    "\n"
    "OPTIONS\n";

const char animationTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given) or Liberation\n"
    "    Sans missing for the caption bar, 2 bad usage.\n";

// The default tick described here is set in completeCommand, which alone knows both the step and
// whether --tick was given.
const char stillHead[] =
    "NAME\n"
    "    ambrel-export still - one frame of the lesson as a PNG\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export still --step N [--tick N] -o FILE.png [look]\n"
    "\n"
    "DESCRIPTION\n"
    "    The frame of step N after tick N of its timeline, as the program draws\n"
    "    it. Tick 0 is the step's start; the default is its last tick, the end\n"
    "    pose.\n"
    "\n"
    "OPTIONS\n";

const char stillTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n"
    "\n"
    "EXAMPLE\n"
    "    ambrel-export still --step 9 --no-text --background transparent --size 256x256 -o icon.png\n";

// Here -o names a folder, which is why completeCommand words its error differently for this verb
// and does not look at an extension.
const char framesHead[] =
    "NAME\n"
    "    ambrel-export frames - one PNG per tick of a step\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export frames --step N -o FOLDER [--speed 1/N] [look]\n"
    "\n"
    "DESCRIPTION\n"
    "    FOLDER/stepN-0001.png to FOLDER/stepN-LAST.png, the frames after ticks 1\n"
    "    to the step's last, each with the caption bar of an animation (with\n"
    "    --text: as the program shows them); with --speed each tick's picture\n"
    "    2, 4 or 8 times, numbered on. The folder is made if\n"
    "    missing; each file is written whole or not at all. A run that fails\n"
    "    removes the folder if it made it; in a folder that was there, the\n"
    "    frames written before the failure stay. A run ended by a signal\n"
    "    leaves the frames written so far, also in a folder it made.\n"
    "\n"
    "OPTIONS\n";

const char framesTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n";

// The one verb whose -o may be left out. completeCommand then clears the output path, and
// exportCaptions takes an empty path to mean standard output.
const char captionsHead[] =
    "NAME\n"
    "    ambrel-export captions - the lesson's steps and phases as text\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export captions [-o FILE.txt|FILE.md] [--format text|markdown]\n"
    "\n"
    "DESCRIPTION\n"
    "    Every step with its line, then every phase with its panel's label (1,\n"
    "    2, 3a, ...), the sentence on what to do and the symbols the sheet\n"
    "    draws for it (valley fold, mountain fold, fold and unfold, unfold, turn\n"
    "    over, squash, petal fold, reverse fold), for a screen reader or a page\n"
    "    of one's own. Text alone: it needs no OpenGL.\n"
    "\n"
    "OPTIONS\n";

const char captionsTail[] =
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n";

// --- The verbs ----------------------------------------------------------------

struct VerbName {
    // What the user types as the first argument, compared exactly and in lower case; error
    // messages print it back.
    const char* name;
    Verb verb;
    // Put before "is written as" in completeCommand's error, so it carries its own article, as in
    // "a sheet is written as ...". The frames verb skips that check.
    const char* output; // what it writes, for errors
    const char* head;   // its manual up to the options
    const char* note;   // said after its options (null: nothing)
    const char* tail;   // its manual after the options
};

// The rows for the look options mostly carry a text for still alone, so optionList leaves them out
// of the other manuals and this note points there instead. It is laid out by hand: its
// continuation lines start at column 24, as helpEntry's do.
const char lookNote[] =
    "    look options as for still, but without --text the framing is run (one\n"
    "                        scale for every frame, fitted to every pose shown)\n"
    "                        unless --frame is given\n";

// A verb needs a row here, a bit in verbBit and that bit in the option rows that take it.
// parseCommandLine finds the verb by name in this table, and verbNamed finds its row by value.
const VerbName verbNames[] = {
    {"sheet", Verb::sheet, "a sheet", sheetHead, nullptr, sheetTail},
    {"animation", Verb::animation, "an animation", animationHead, lookNote, animationTail},
    {"still", Verb::still, "a still", stillHead, nullptr, stillTail},
    {"frames", Verb::frames, "frames", framesHead, lookNote, framesTail},
    {"captions", Verb::captions, "a captions file", captionsHead, nullptr, captionsTail},
};

// Kept out of verbNames so that parseCommandLine's search for a verb cannot match it; verbNamed
// gives it for Verb::none.
const VerbName generalManual = {"", Verb::none, "", generalHead, nullptr, generalTail};

// Which verbs take an option, and whose manual says what (the bits of
// output_formats.h, and the general manual's).
const unsigned forAll = forSheet | forAnimation | forStill | forFrames | forCaptions;
// The three verbs that make pictures of the model with a chosen size, framing and background. The
// sheet is not among them: its only look option is --color, which its own row allows.
const unsigned forLook = forAnimation | forStill | forFrames;
// Has to differ from the verbs' own bits, or text meant for the general manual would also turn up
// in a verb's. It is used only in the HelpText entries, not to say which verb takes an option.
const unsigned forGeneral = 32;

unsigned verbBit(Verb verb)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a verb is added. Verb::none falls out of the switch to the general manual's bit.
    switch (verb) {
    case Verb::sheet: return forSheet;
    case Verb::animation: return forAnimation;
    case Verb::still: return forStill;
    case Verb::frames: return forFrames;
    case Verb::captions: return forCaptions;
    case Verb::none: break;
    }
    return forGeneral;
}

const VerbName& verbNamed(Verb verb)
{
    // Any verb without a row ends at the general manual, so callers always get a valid reference
    // and need no null check.
    for (const VerbName& v : verbNames) {
        if (v.verb == verb)
            return v;
    }
    return generalManual;
}

// --- The values the options take -------------------------------------------

// The limits the options' values are checked against, beside those of
// the pictures (picture.h), the processes (workers.h) and the lesson.
const int leastDpi = 30;
// Reaches both the check and the manual through the row of --dpi, as {most}; the same goes for the
// other limits here.
const int mostDpi = 600;
const int mostDegrees = 359; // --yaw and --pitch, either way
// parseSeconds compares in seconds, before the value is turned into hundredths.
const int mostHoldSeconds = 10;

// A name an enumerated option takes, and what it stands for.
struct NamedValue {
    const char* name;
    // A plain int, so that one table type and one parser serve every enumeration; the option's
    // store function casts it back to the right type.
    int value;
};

// The order of the names is the order in which manuals and errors list them: "a4|letter" in a tag,
// "give a4 or letter" in an error.
const NamedValue paperNames[] = {{"a4", static_cast<int>(Paper::a4)}, {"letter", static_cast<int>(Paper::letter)}};
const NamedValue backgroundNames[] = {{"black", static_cast<int>(Background::black)},
                                      {"white", static_cast<int>(Background::white)},
                                      {"transparent", static_cast<int>(Background::transparent)}};
const NamedValue framingNames[] = {{"window", static_cast<int>(Framing::window)},
                                   {"pose", static_cast<int>(Framing::pose)},
                                   {"lesson", static_cast<int>(Framing::lesson)},
                                   {"run", static_cast<int>(Framing::run)}};
// The value 1 is what the store function of --format tests for to set `markdown`.
const NamedValue formatNames[] = {{"text", 0}, {"markdown", 1}};
// --speed: the program's slow-motion paces, as the slowdown of each tick.
const NamedValue speedNames[] = {{"1", 1}, {"1/2", 2}, {"1/4", 4}, {"1/8", 8}};

// "a, b or c".
std::string listed(const std::vector<std::string>& names)
{
    // Two names give "a4 or letter", four give "window, pose, lesson or run". A single name stands
    // alone, since the first one never gets a separator.
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// A whole number in digits, a minus before a negative one; nothing else
// (no sign, no space, no other base).
bool parseWhole(const std::string& text, long least, long most, long& value)
{
    // The number of characters to skip before the digits start: 1 after a minus, otherwise 0.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    // The first test refuses an empty text and a lone "-". At most nine digits are let through, so
    // strtol cannot overflow even where long has 32 bits: the largest value is 999999999. Leading
    // zeros are taken and count towards the nine, so "007" is 7.
    if (text.size() == digits || text.size() - digits > 9 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    // Base 10 is given outright, so that a leading zero does not make the number octal. No end
    // pointer is needed, as the text is already known to be all digits.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < least || n > most)
        return false;
    // Written only once the number has passed, so a refused text leaves the caller's value as it
    // was.
    value = n;
    return true;
}

// "none", a name of paperColourNames or #RRGGBB, in any case.
bool parseColour(const std::string& text, PaperColour& colour)
{
    bool coloured = false;
    PaperRgb rgb = {};
    if (!parsePaperColour(text.c_str(), coloured, rgb))
        return false;
    // `rgb` is used only for a real colour; otherwise a default PaperColour is stored.
    // completeCommand tells "--color none" from no --color by Given, not by this value.
    colour = coloured ? PaperColour{true, rgb.r, rgb.g, rgb.b} : PaperColour();
    return true;
}

// --- The option table --------------------------------------------------------

enum class Opt {
    // The values double as indexes: Given::seen is indexed by them, and completeCommand uses them
    // to reach rows of `options`. Add a new option at the same place here and in that table.
    output,
    quiet,
    jobs,
    help,
    step,
    lesson,
    tick,
    fps,
    hold,
    speed,
    paper,
    dpi,
    size,
    text,
    noText,
    frame,
    background,
    edge,
    noEdge,
    color,
    yaw,
    pitch,
    layout,
    large,
    format,
    // Not an option: being last, its value is the number of options before it, which sizes
    // Given::seen and is checked against the number of table rows.
    count
};

// What one option is said to be in one or more verbs' manuals.
struct HelpText {
    // A set of verb bits, so one text can serve several manuals. optionList takes the first entry
    // that has the verb's bit; unused entries are zero and so match no verb.
    unsigned verbs;        // whose manual says this (forGeneral: the general manual's)
    // A null text joins this option's tag to the entry still being collected. The row it belongs
    // with must therefore come before it in the table and be listed for the same verbs, as --text
    // comes before --no-text.
    const char* text;      // with its fields filled in (see filled); null: the
                           // option is listed in the tag of the one before
    const char* valueName; // null: the option's own
};

// In a verb's manual, the options said in the general one: listed together
// at the end.
const char asForEveryVerb[] = "as for every verb";

struct Option;
// Puts a value the option takes into the command; false when it takes no
// such value.
using Parser = bool (*)(const Option& option, const std::string& value, Command& c);
// Stores a whole number, a name's value or (a flag) 1.
using Store = void (*)(Command& c, long value);

struct Option {
    // Must equal the row's place in the table.
    Opt id;
    const char* longName;
    // Zero when there is no short form.
    char shortName;
    // parseCommandLine refuses the option for a verb whose bit is missing here, whatever the help
    // texts say.
    unsigned verbs;
    const char* valueName;   // "N"; null for a flag or for names (a|b)
    // Decides whether an argument is consumed: with a parser the option needs a value, after "="
    // or as the next argument; without one, a value after "=" is an error.
    Parser parse;            // null: a flag
    // parseNumber and parseName call it without a null check, so a row using either must have one.
    // The other parsers write into the Command themselves, and --text and --no-text are read from
    // Given in completeCommand.
    Store store;             // null: the flag or value is only looked at once all are read
    // Also the source of {least} and {most} in the row's texts, so what the manual and errors say
    // is the range that is checked.
    long least, most;        // the range of a number, or of each side of a size
    const NamedValue* names; // the names an enumerated option takes
    size_t nameCount;
    const char* noun;    // "'X' is not a step: give ..."; null: allowed is all the error says
    // A row without a noun must have this text, because valueError then builds the whole message
    // from it. With a noun, null is allowed as long as the row has names to list.
    const char* allowed; // what to give instead (null: the names), its fields filled in
    // Room for four texts, as many as --output uses: general, sheet, captions and the picture
    // verbs.
    HelpText help[4];
};

// Used by each option that takes one whole number; the row alone sets its range and where it goes.
// With --dpi's 30 to 600, "600" is stored while "601" and "72.5" are refused.
bool parseNumber(const Option& option, const std::string& value, Command& c)
{
    long n = 0;
    if (!parseWhole(value, option.least, option.most, n))
        return false;
    option.store(c, n);
    return true;
}

// The whole name has to match, in any case: "A4" is taken for --paper, "let" is not. The value
// stored is the table's number, not the text, so "1/4" for --speed becomes a slowdown of 4.
bool parseName(const Option& option, const std::string& value, Command& c)
{
    for (size_t i = 0; i < option.nameCount; ++i) {
        if (strcasecmp(value.c_str(), option.names[i].name) == 0) {
            option.store(c, option.names[i].value);
            return true;
        }
    }
    return false;
}

// Only an empty path is refused here. Whether the name fits the verb is left to completeCommand,
// which can compare it with the verb's formats.
bool parseOutput(const Option&, const std::string& value, Command& c)
{
    c.settings.output = value;
    return !value.empty();
}

// WIDTHxHEIGHT: digits, a lower-case x, digits.
bool parseSize(const Option& option, const std::string& value, Command& c)
{
    // The first x splits the text. With "640x480" it is at 3, giving 640 and 480; a second x would
    // be left in the height, where parseWhole refuses it.
    const size_t x = value.find('x');
    long w = 0, h = 0;
    // The test for npos comes first because the index after it is used at once. When the x is the
    // last character, value[x + 1] is the string's closing null, which may be read, and the empty
    // height is then refused by parseWhole.
    if (x == std::string::npos || value[0] == '-' || value[x + 1] == '-' ||
        !parseWhole(value.substr(0, x), option.least, option.most, w) ||
        !parseWhole(value.substr(x + 1), option.least, option.most, h))
        return false;
    // Both sides are stored together, after both have passed, so a refused size never leaves half
    // of itself behind.
    c.look.width = static_cast<int>(w);
    c.look.height = static_cast<int>(h);
    return true;
}

// Seconds: digits, and a point and digits for a part of one.
bool parseSeconds(const Option& option, const std::string& value, Command& c)
{
    // Without a point, substr up to npos takes the whole text and the part becomes "0", so "2" and
    // "2.0" are the same hold.
    const size_t point = value.find('.');
    const std::string whole = value.substr(0, point);
    const std::string part = point == std::string::npos ? "0" : value.substr(point + 1);
    // Digits are wanted on both sides of a point, so ".5" and "5." are refused, and so is "1.2.3",
    // whose part still holds a point. This also keeps out what strtod would accept by itself:
    // signs, spaces, exponents, "inf" and hexadecimal.
    if (whole.empty() || part.empty() || whole.size() > 9 ||
        whole.find_first_not_of("0123456789") != std::string::npos ||
        part.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const double seconds = std::strtod(value.c_str(), nullptr);
    // Tested on the exact seconds, before rounding: "10.001" is refused although it would round to
    // the 1000 hundredths of the limit. Written as a negated "inside the range", so a value that
    // compares false is refused too.
    if (!(seconds >= static_cast<double>(option.least) && seconds <= static_cast<double>(option.most)))
        return false;
    // Rounded to the nearest hundredth, halves upwards: "1.5" gives 150 and "0.125" gives 13.
    c.holdCentiseconds = static_cast<int>(std::lround(seconds * 100.0));
    return true;
}

bool parseColourOption(const Option&, const std::string& value, Command& c)
{
    // Gives parseColour the shape of a Parser. The row's range and names are not used; its error
    // lists the colours through {colours}.
    return parseColour(value, c.look.colour);
}

// Fills two fields of a row at once, names and nameCount, so the count cannot drift from the
// array. It needs the array itself: with a pointer, sizeof would measure the pointer.
#define AMBREL_NAMES(list) list, sizeof list / sizeof list[0]

// A row an option, its fields in the order of Option, kept as written.
// clang-format off
const Option options[] = {
    {Opt::output, "output", 'o', forAll, "PATH", parseOutput, nullptr, 0, 0, nullptr, 0, nullptr,
     "give the path to write",
     {{forGeneral,
       "what to write, named for what it holds (.png for still and frames, .gif for animation, .pdf or .png for "
       "sheet); an existing file is replaced only by a complete new one, and a killed run leaves nothing",
       nullptr},
      {forSheet, "FILE.pdf or FILE.png", "FILE"},
      {forCaptions, "FILE.txt (plain text) or FILE.md (Markdown); without it, or with -o -, the text goes to "
                    "standard output", "FILE"},
      {forLook, asForEveryVerb, nullptr}}},
    {Opt::quiet, "quiet", 'q', forAll & ~forCaptions, nullptr, nullptr,
     [](Command& c, long) { c.settings.quiet = true; }, 0, 0, nullptr, 0, nullptr, nullptr,
     {{forGeneral, "no progress bar (it is shown only on a terminal anyway; plain lines where TERM is unset or dumb)",
       nullptr},
      {forLook | forSheet, asForEveryVerb, nullptr}}},
    {Opt::jobs, "jobs", 0, forAll & ~forCaptions, "N", parseNumber,
     [](Command& c, long n) { c.settings.jobs = static_cast<int>(n); }, 1, mostWorkers, nullptr, 0,
     "a number of processes", "give {least} to {most}",
     {{forGeneral,
       "rendering processes, {least} to {most}, never more than the processors (default: one per core, at most 8)",
       nullptr},
      {forLook | forSheet, asForEveryVerb, nullptr}}},
    {Opt::help, "help", 'h', forAll, nullptr, nullptr, [](Command& c, long) { c.help = true; }, 0, 0, nullptr, 0,
     nullptr, nullptr,
     {{forGeneral, "the manual of the verb", nullptr},
      {forLook | forSheet, asForEveryVerb, nullptr},
      {forCaptions, "this manual", nullptr}}},
    {Opt::step, "step", 0, forLook, "N", parseNumber, [](Command& c, long n) { c.step = static_cast<int>(n); }, 1,
     foldStepCount, nullptr, 0, "a step", "give {least} to {most}",
     {{forLook, "the step, {least} to {most}", nullptr}}},
    {Opt::lesson, "lesson", 0, forAnimation, nullptr, nullptr, [](Command& c, long) { c.lesson = true; }, 0, 0,
     nullptr, 0, nullptr, nullptr, {{forAnimation, "all nine steps", nullptr}}},
    {Opt::tick, "tick", 0, forStill, "N", parseNumber, [](Command& c, long n) { c.tick = static_cast<int>(n); }, 0,
     1000000, nullptr, 0, "a tick", "give a whole number from {least} to the step's last tick",
     {{forStill, "{least} to the step's last tick ({ticks} for steps 1 to {steps})", nullptr}}},
    {Opt::fps, "fps", 0, forAnimation, "N", parseNumber, [](Command& c, long n) { c.fps = static_cast<int>(n); }, 1,
     ticksPerSecond, nullptr, 0, "a frame rate", "give {least} to {most} frames a second",
     {{forAnimation,
       "frames a second, {least} to {most} (default 30). Above 50 some frames last 1/100 s, which many browsers "
       "slow down",
       nullptr}}},
    {Opt::hold, "hold", 0, forAnimation, "S", parseSeconds, nullptr, 0, mostHoldSeconds, nullptr, 0, "a hold",
     "give seconds from {least} to {most}",
     {{forAnimation, "seconds each end pose stays, {least} to {most} (default 1)", nullptr}}},
    {Opt::speed, "speed", 0, forAnimation | forFrames, nullptr, parseName,
     [](Command& c, long v) { c.settings.slowdown = static_cast<int>(v); }, 0, 0, AMBREL_NAMES(speedNames), "a speed",
     nullptr,
     {{forAnimation,
       "slow motion, as the program's pace keys: each tick shown 2, 4 or 8 times as long, the holds as they are "
       "(default 1, the program's pace)",
       nullptr},
      {forFrames,
       "slow motion: each tick's picture written 2, 4 or 8 times, the files numbered on, so that the folder played "
       "at 60 a second is the slowed lesson (default 1: one picture a tick)",
       nullptr}}},
    {Opt::paper, "paper", 0, forSheet, nullptr, parseName, [](Command& c, long v) { c.paper = static_cast<Paper>(v); },
     0, 0, AMBREL_NAMES(paperNames), "a paper size", nullptr, {{forSheet, "the page size (default a4)", nullptr}}},
    {Opt::dpi, "dpi", 0, forSheet, "N", parseNumber, [](Command& c, long n) { c.dpi = static_cast<int>(n); },
     leastDpi, mostDpi, nullptr, 0, "a resolution", "give {least} to {most} dots per inch",
     {{forSheet, "pixels per inch of a .png sheet, {least} to {most} (default 150)", nullptr}}},
    {Opt::size, "size", 0, forLook, "WxH", parseSize, nullptr, 1, largestPictureSide, nullptr, 0, "a size",
     "give WIDTHxHEIGHT, each {least} to {most}",
     {{forStill,
       "the picture, each side {least} to {most} in digits, with a small x between (default 640x480, the "
       "program's window)",
       nullptr},
      {forAnimation, "default 480x360", nullptr}}},
    {Opt::text, "text", 0, forLook, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr,
     {{forStill,
       "with or without the help lines and the step prompt (default with, in the window framing; animation and "
       "frames have a caption bar instead unless --text)",
       nullptr},
      {forAnimation,
       "the program's frame: its help lines and the step prompt, in the window framing, and no caption bar",
       nullptr},
      {forFrames, "as for animation", nullptr}}},
    {Opt::noText, "no-text", 0, forLook, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr,
     {{forStill | forFrames, nullptr, nullptr},
      {forAnimation, "the model alone: no help lines, no caption bar", nullptr}}},
    {Opt::frame, "frame", 0, forLook, nullptr, parseName,
     [](Command& c, long v) { c.look.framing = static_cast<Framing>(v); }, 0, 0, AMBREL_NAMES(framingNames),
     "a framing", nullptr,
     {{forStill,
       "window: the program's window at that size (the default with the text); pose: the model of this pose fills "
       "the picture (the default with --no-text); lesson: the box that holds every end pose fills it, the same "
       "scale for every step (as on the sheet); run: the box of every pose of the step fills it",
       nullptr}}},
    {Opt::background, "background", 0, forLook, nullptr, parseName,
     [](Command& c, long v) { c.look.background = static_cast<Background>(v); }, 0, 0, AMBREL_NAMES(backgroundNames),
     "a background", nullptr,
     {{forStill, "black as on screen (default); white for print; transparent, e.g. for an icon", nullptr}}},
    {Opt::edge, "edge", 0, forLook, nullptr, nullptr, [](Command& c, long) { c.look.edge = true; }, 0, 0, nullptr, 0,
     nullptr, nullptr,
     {{forStill, "the paper's outer edge drawn black, so that white paper shows on white (default: on, except on "
                 "black)",
       nullptr}}},
    {Opt::noEdge, "no-edge", 0, forLook, nullptr, nullptr, [](Command& c, long) { c.look.edge = false; }, 0, 0,
     nullptr, 0, nullptr, nullptr, {{forStill, nullptr, nullptr}}},
    {Opt::color, "color", 0, forAll & ~forCaptions, "COLOR", parseColourOption, nullptr, 0, 0, nullptr, 0,
     "a colour", "give none, #RRGGBB or one of {colours}",
     {{forStill,
       "the paper's coloured side (the one outside the finished crane) in COLOR: #RRGGBB or {colours}; none for "
       "white on both sides, as the program draws (default)",
       nullptr},
      {forSheet,
       "the paper's coloured side, the one outside the finished crane: none (white on both sides), #RRGGBB or "
       "{colours} (default grey, a light grey any printer prints)",
       nullptr}}},
    {Opt::yaw, "yaw", 0, forLook, "DEG", parseNumber, [](Command& c, long n) { c.look.yaw = static_cast<int>(n); },
     -mostDegrees, mostDegrees, nullptr, 0, "an angle", "give whole degrees from {least} to {most}",
     {{forStill, "turn as the Left arrow does, {least} to {most} (Right: less)", nullptr}}},
    {Opt::pitch, "pitch", 0, forLook, "DEG", parseNumber,
     [](Command& c, long n) { c.look.pitch = static_cast<int>(n); }, -mostDegrees, mostDegrees, nullptr, 0,
     "an angle", "give whole degrees from {least} to {most}",
     {{forStill,
       "turn as the Up arrow does, {least} to {most} (Down: less); yaw about the vertical axis first, then pitch",
       nullptr}}},
    {Opt::layout, "layout", 0, forSheet, nullptr, nullptr, [](Command& c, long) { c.layout = true; }, 0, 0, nullptr,
     0, nullptr, nullptr,
     {{forSheet,
       "print where each picture lies: one line \"LABEL PAGE X Y WIDTH HEIGHT\" per panel (LABEL is 1, 2, 3a, ..., "
       "9b or crane; PAGE from 1), in pixels from the page's top-left corner at the pictures' resolution",
       nullptr}}},
    {Opt::large, "large", 0, forSheet, nullptr, nullptr, [](Command& c, long) { c.large = true; }, 0, 0, nullptr, 0,
     nullptr, nullptr,
     {{forSheet,
       "a phase on each half page, its picture at least 90 mm across, for children and for the classroom wall "
       "(default: two columns, four pages)",
       nullptr}}},
    {Opt::format, "format", 0, forCaptions, nullptr, parseName,
     [](Command& c, long v) { c.markdown = v == 1; }, 0, 0, AMBREL_NAMES(formatNames), "a format", nullptr,
     {{forCaptions,
       "the format, whatever the file's name (default: by the name, plain text on standard output)", nullptr}}},
};
// clang-format on

#undef AMBREL_NAMES

const int optionCount = static_cast<int>(Opt::count);
// Counts the rows but cannot see their order. That has to follow Opt as well, since `range` in
// completeCommand uses an Opt as an index into the table.
static_assert(sizeof options / sizeof options[0] == static_cast<size_t>(Opt::count), "one row per option");

// Which options the command line gave (each once).
struct Given {
    // Starts all false. This is how completeCommand tells an option that was left out from one
    // given with its default value.
    bool seen[optionCount] = {};
    bool operator[](Opt option) const { return seen[static_cast<int>(option)]; }
};

// The names an option takes, as "a|b" (valueName) or "a or b" (allowed).
std::vector<std::string> namesOf(const Option& option)
{
    // Empty for an option without a table of names, which optionTag and valueError check for or
    // avoid by other fields.
    std::vector<std::string> names;
    for (size_t i = 0; i < option.nameCount; ++i)
        names.push_back(option.names[i].name);
    return names;
}

// A text of the table with its fields filled in: {least} and {most} (the
// option's range), {ticks} (each step's), {steps} and {colours} (the names
// --color lists).
std::string filled(const Option& option, const char* text)
{
    // Works on a copy; a text without fields comes back unchanged. For --dpi, "give {least} to
    // {most} dots per inch" becomes "give 30 to 600 dots per inch".
    std::string result = text;
    std::vector<std::string> colours, ticks;
    for (const PaperColourName& c : paperColourNames) {
        // Aliases are left out of the list, so that a colour with two names is not offered twice.
        if (!c.alias)
            colours.push_back(c.name);
    }
    // foldSteps is indexed by the step's own number, from 1 up to and including foldStepCount.
    for (int step = 1; step <= foldStepCount; ++step)
        ticks.push_back(std::to_string(foldSteps[step].ticks));
    std::string tickList;
    for (const std::string& t : ticks)
        tickList += (tickList.empty() ? "" : ", ") + t;
    std::string colourList;
    for (const std::string& c : colours)
        colourList += (colourList.empty() ? "" : ", ") + c;
    // Every field is worked out on each call, also when the text uses none; the texts are made
    // only for a manual or an error, so the cost does not matter.
    const std::pair<const char*, std::string> fields[] = {
        {"{least}", std::to_string(option.least)},
        {"{most}", std::to_string(option.most)},
        {"{ticks}", tickList},
        {"{steps}", std::to_string(foldStepCount)},
        {"{colours}", colourList},
    };
    for (const auto& [field, value] : fields) {
        // Searches from the start after each replacement, until the field is gone. A value that
        // held its own field would keep this loop going for ever; the numbers and colour names put
        // in here hold none.
        for (size_t at; (at = result.find(field)) != std::string::npos;)
            result.replace(at, std::strlen(field), value);
    }
    return result;
}

// "-o, --output PATH", "--paper a4|letter".
std::string optionTag(const Option& option, const char* valueName)
{
    std::string tag;
    if (option.shortName != 0)
        tag = std::string("-") + option.shortName + ", ";
    tag += std::string("--") + option.longName;
    // A help text may name the value more closely than the option does: the sheet's manual shows
    // "-o, --output FILE" where the general one shows "-o, --output PATH".
    if (valueName == nullptr)
        valueName = option.valueName;
    if (valueName != nullptr) {
        // A value name wins over the list of names; an option with neither, such as --quiet, is a
        // flag and gets its bare tag.
        tag += std::string(" ") + valueName;
    } else if (option.nameCount > 0) {
        std::string names;
        for (const std::string& n : namesOf(option))
            names += (names.empty() ? "" : "|") + n;
        tag += " " + names;
    }
    return tag;
}

// One entry of a manual's option list: the tag at column 4, the text from
// column 24, in lines of at most 79 (a longer tag on a line of its own,
// unless the text fits beside it).
std::string helpEntry(const std::string& tag, const std::string& text)
{
    // The tag starts after four spaces, so up to 18 characters of it leave the two spaces wanted
    // before the text column.
    const size_t textColumn = 24, width = 79;
    std::string out = "    " + tag;
    size_t column = out.size();
    // For a tag too long for its column with a short text. The sheet's "-q, --quiet, --jobs N, -h,
    // --help" ends at column 37; with three spaces and the 17 characters of "as for every verb"
    // the line is 57 long and stays whole.
    if (column + 2 > textColumn && column + 3 + text.size() <= width)
        return out + "   " + text + "\n";
    // The tag keeps its line and the text starts on the next. `column` goes back to 0 so that the
    // padding below is the full 24 spaces; after "--step N", which ends at column 12, it is 12.
    if (column + 2 > textColumn) {
        out += "\n";
        column = 0;
    }
    out += std::string(textColumn - column, ' ');
    column = textColumn;
    std::istringstream words(text);
    bool first = true;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. The first word of a line is never moved on, so a
        // word longer than the line is printed as it is and cannot cause an endless run of empty
        // lines.
        if (!first && column + 1 + word.size() > width) {
            out += "\n" + std::string(textColumn, ' ');
            column = textColumn;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out + "\n";
}

// The option list of a verb's manual (or the general one's), from the table.
std::string optionList(Verb verb)
{
    // Rows are matched by this bit against each help text, not against Option::verbs, so an option
    // can be accepted by a verb and still be missing from its list, as the look options are for
    // frames.
    const unsigned bit = verbBit(verb);
    std::string out;
    std::string tag, text, common;
    // An entry is held back until the next one starts, because a following row with a null text
    // may still add its tag to it. The empty tag before the first entry prints nothing.
    auto flush = [&] {
        if (!tag.empty())
            out += helpEntry(tag, text);
        tag.clear();
    };
    for (const Option& option : options) {
        for (const HelpText& help : option.help) {
            if (!(help.verbs & bit))
                continue;
            const std::string thisTag = optionTag(option, help.valueName);
            // Compares addresses, not letters: a row must name the asForEveryVerb array itself. A
            // literal with the same words would be listed as an ordinary entry.
            if (help.text == asForEveryVerb) {
                common += (common.empty() ? "" : ", ") + thisTag;
            } else if (help.text == nullptr) {
                // In still's manual this makes "--text, --no-text" one entry with the text of the
                // first.
                tag += ", " + thisTag;
            } else {
                flush();
                tag = thisTag;
                text = filled(option, help.text);
            }
            // One entry an option in a manual: the first matching text wins, so the order of the
            // help texts matters where their bits overlap.
            break;
        }
    }
    // The last entry has no successor to push it out. It has to be written before the note and the
    // common options, which come after the list.
    flush();
    if (verbNamed(verb).note != nullptr)
        out += verbNamed(verb).note;
    if (!common.empty())
        out += helpEntry(common, asForEveryVerb);
    return out;
}

// Gives the row of an option by either name, whatever the verb; the caller checks that the verb
// takes it. Null when nothing matches.
const Option* optionNamed(const std::string& arg)
{
    for (const Option& o : options) {
        // Exactly two characters, so short options cannot be run together ("-qh") or carry their
        // value ("-oFILE"). The test of shortName keeps rows without a short form out.
        if (arg.size() == 2 && arg[0] == '-' && arg[1] == o.shortName && o.shortName != 0)
            return &o;
        // The rest after the dashes must equal the long name in full; shortened names and other
        // cases are not taken.
        if (arg.rfind("--", 0) == 0 && arg.compare(2, std::string::npos, o.longName) == 0)
            return &o;
    }
    return nullptr;
}

// The error of a value an option does not take.
std::string valueError(const Option& option, const std::string& value)
{
    // For a value with nothing worth quoting: an empty --output gives just "give the path to
    // write".
    if (option.noun == nullptr)
        return filled(option, option.allowed);
    // "a5" for --paper gives "'a5' is not a paper size: give a4 or letter". parseCommandLine puts
    // the option's name in front.
    const std::string allowed =
        option.allowed != nullptr ? filled(option, option.allowed) : "give " + listed(namesOf(option));
    return "'" + value + "' is not " + option.noun + ": " + allowed;
}

const char* verbName(Verb verb)
{
    return verbNamed(verb).name;
}

// Whether the output is named with this extension (outputFormatOf's match).
bool isWrittenAs(const std::string& path, const char* extension)
{
    // Null for a name that fits no format, so such a path is simply not written as `extension`.
    const OutputFormat* format = outputFormatOf(path);
    return format != nullptr && std::strcmp(format->extension, extension) == 0;
}

// The checks that need the whole command line.
bool completeCommand(Command& c, const Given& given, std::string& error)
{
    // The captions go to standard output unless a file is named; its
    // extension gives the format unless --format does.
    if (c.verb == Verb::captions && (!given[Opt::output] || c.settings.output == "-")) {
        // An empty path is exportCaptions' sign for standard output, so "-" must not get through
        // as a file name. Returning here also skips the checks of the extension; `markdown` stays
        // as --format left it.
        c.settings.output.clear();
        return true;
    }
    // Comes before the path is looked at, so a forgotten -o gets its own message rather than one
    // about an empty name.
    if (!given[Opt::output]) {
        error = c.verb == Verb::frames ? "-o: give the folder to write the frames into (-o FOLDER)"
                                       : "-o: give the file to write (-o FILE)";
        return false;
    }
    // What the file is named must say what it holds.
    const OutputFormat* format = outputFormatOf(c.settings.output);
    // The format must be known and must be one this verb can write: a .gif is a known name, but
    // not for a sheet. frames is exempt, since its output is a folder.
    if (c.verb != Verb::frames && (format == nullptr || !(format->verbs & verbBit(c.verb)))) {
        error = "-o: '" + c.settings.output + "': " + verbNamed(c.verb).output + " is written as " +
                fileNamesFor(verbBit(c.verb));
        return false;
    }
    // The limits as words for errors about an option that is missing, where there is no value for
    // valueError to quote. Depends on the table's rows being in the order of Opt.
    const auto range = [](Opt option) {
        const Option& o = options[static_cast<int>(option)];
        return std::to_string(o.least) + " to " + std::to_string(o.most);
    };
    if (c.verb == Verb::sheet) {
        const bool pdf = isWrittenAs(c.settings.output, ".pdf");
        // Here 0 stands for "not given", which works because leastDpi keeps a typed 0 out. It also
        // means the default below must not be filled in before this test.
        if (c.dpi != 0 && pdf) {
            error = "--dpi: a PDF sheet has 300-dpi pictures; --dpi is for a .png sheet";
            return false;
        }
        if (c.dpi == 0)
            c.dpi = pdf ? 300 : 150;
        // Asks Given rather than the colour, so that "--color none" keeps a sheet white on both
        // sides.
        if (!given[Opt::color])
            c.look.colour = sheetPaperColour;
        // The sheet is done here: the checks below concern the step, the text, the framing and the
        // edge, none of which it takes.
        return true;
    }
    if (c.verb == Verb::captions) {
        // A given --format wins over the name, so Markdown can be written to a .txt; without it,
        // .md means Markdown and any other accepted name plain text.
        if (!given[Opt::format])
            c.markdown = isWrittenAs(c.settings.output, ".md");
        return true;
    }
    if (c.verb == Verb::animation) {
        // Equal means both or neither was given, and each is an error. given[Opt::step] then tells
        // which: true for both, false for neither.
        if (c.lesson == given[Opt::step]) {
            error = given[Opt::step]
                        ? "--lesson: give either --step N or --lesson, not both"
                        : "--step: give the step to play, " + range(Opt::step) + ", or --lesson for all nine";
            return false;
        }
        // The smaller default is set only here, where it is known that no --size was given; still
        // and frames keep the size Command starts with.
        if (!given[Opt::size]) {
            c.look.width = 480;
            c.look.height = 360;
        }
    } else if (!given[Opt::step]) {
        error = "--step: give the step to show, " + range(Opt::step);
        return false;
    }
    if (c.verb == Verb::still) {
        // The index is good because --step was checked above to be given and by its row to lie
        // between 1 and foldStepCount.
        const int last = foldSteps[c.step].ticks;
        if (!given[Opt::tick])
            c.tick = last;
        // The table's range for --tick is only a wide outer limit, as the step may come after the
        // tick on the command line. The true limit is known here; the last tick itself is allowed.
        if (c.tick > last) {
            error = "--tick: step " + std::to_string(c.step) + " has " + std::to_string(last) + " ticks: give 0 to " +
                    std::to_string(last);
            return false;
        }
    }
    const bool text = given[Opt::text], noText = given[Opt::noText];
    if (text && noText) {
        error = "--text: give --text or --no-text, not both";
        return false;
    }
    if (given[Opt::edge] && given[Opt::noEdge]) {
        error = "--edge: give --edge or --no-edge, not both";
        return false;
    }
    // Without the text a still is fitted to its own pose; a run of frames
    // keeps one scale, or the paper would grow and shrink as it folds.
    // An animation or frames, for a page or a slide, have the caption bar
    // instead of the program's help lines unless --text asks for those.
    c.look.caption = (c.verb == Verb::animation || c.verb == Verb::frames) && !text && !noText;
    // A plain still, or any run with --text, gets the window; still --no-text gets the pose;
    // animation and frames with the caption bar or with --no-text get the run. A --frame from the
    // user is kept. Needs `caption` to be settled first.
    if (!given[Opt::frame])
        c.look.framing = !noText && !c.look.caption ? Framing::window
                         : c.verb == Verb::still    ? Framing::pose
                                                    : Framing::run;
    // The steps the picture covers: for --lesson 1 to foldStepCount, otherwise the one step twice.
    c.look.firstStep = c.lesson ? 1 : c.step;
    c.look.lastStep = c.lesson ? foldStepCount : c.step;
    // Must follow the framing. The help lines come when asked for, or by themselves in the window
    // framing, so "still --frame pose" quietly goes without them, while "still --text --frame
    // pose" sets this and meets the error below.
    c.look.text = !c.look.caption && (text || (!noText && c.look.framing == Framing::window));
    if (c.look.text && c.look.framing != Framing::window) {
        error = "--text: the help text goes with --frame window; give --no-text for --frame pose or lesson";
        return false;
    }
    // Needed only when neither option was given, as either has already stored its value. White and
    // transparent backgrounds get the edge, black does not.
    if (!given[Opt::edge] && !given[Opt::noEdge])
        c.look.edge = c.look.background != Background::black;
    return true;
}

} // namespace

// Reads the verb, then each option through its table row, then hands over to completeCommand for
// what depends on several options together. On false, `error` holds the message and `c` may be
// half filled, so it is not to be used.
bool parseCommandLine(int argc, char** argv, Command& c, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier call can be taken for something given
    // now.
    c = Command();
    if (argc < 2) {
        error = "give a verb: sheet, animation, still, frames or captions (see ambrel-export --help)";
        return false;
    }
    const std::string first = argv[1];
    // General help ends the reading at once: whatever follows it is not looked at, unlike an
    // option after a verb.
    if (first == "--help" || first == "-h" || first == "help") {
        c.help = true;
        return true;
    }
    if (first == "--version") {
        if (argc > 2) {
            error = "--version: takes nothing after it (see ambrel-export --help)";
            return false;
        }
        c.version = true;
        return true;
    }
    for (const VerbName& v : verbNames) {
        if (first == v.name)
            c.verb = v.verb;
    }
    // Still none after the search means no name matched.
    if (c.verb == Verb::none) {
        error = "'" + first +
                "' is not a verb: give sheet, animation, still, frames or captions (see ambrel-export --help)";
        return false;
    }
    // Each option once: a second value would silently replace the first.
    Given given;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only the first "=" splits, so "--output=a=b.png" names the file "a=b.png". In a short
        // option or a separate value the sign has no meaning.
        const size_t equals = arg.find('=');
        const bool longForm = arg.rfind("--", 0) == 0;
        if (longForm && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            // Kept apart from the value itself: "--step=" has a value, an empty one, and must be
            // refused by the parser rather than take the next argument.
            hasValue = true;
        }
        const Option* option = optionNamed(longForm ? arg.substr(0, equals) : arg);
        // An unknown option and one of another verb get the same message, which names the verb
        // whose manual to read.
        if (option == nullptr || !(option->verbs & verbBit(c.verb))) {
            error = "'" + arg + "' is not an option of " + verbName(c.verb) + " (see ambrel-export " +
                    verbName(c.verb) + " --help)";
            return false;
        }
        const std::string name = std::string("--") + option->longName;
        // Counted by id, so "-o a.png --output b.png" is twice too. The mark is set before the
        // value is checked; a bad value ends the reading anyway.
        bool& once = given.seen[static_cast<int>(option->id)];
        if (once) {
            error = name + ": given twice: give it once";
            return false;
        }
        once = true;
        if (option->parse == nullptr) {
            if (hasValue) {
                error = name + ": takes no value";
                return false;
            }
            // A flag without a store function leaves only its mark in `given`, which
            // completeCommand reads.
            if (option->store != nullptr)
                option->store(c, 1);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = name + ": give a value (see ambrel-export " + std::string(verbName(c.verb)) + " --help)";
                return false;
            }
            // The next argument is taken whatever it looks like, so that "--pitch -15" and "-o -"
            // work. In "--step --tick 3" the step is therefore "--tick", and the error quotes it.
            // The increment keeps the loop from reading the value again as an option.
            value = argv[++i];
        }
        if (!option->parse(*option, value, c)) {
            error = name + ": " + valueError(*option, value);
            return false;
        }
    }
    // Only now, after every argument has been read: "sheet --help" needs no -o, but a wrong option
    // beside --help is still reported.
    if (c.help)
        return true;
    return completeCommand(c, given, error);
}

// Verb::none gives the general manual: verbNamed and verbBit both turn it into the general row and
// bit, so the head, the list and the tail agree.
std::string usageText(Verb verb)
{
    const VerbName& v = verbNamed(verb);
    return std::string(v.head) + optionList(verb) + v.tail;
}

#include "export/command_line.h"

#include "export/output_formats.h"
#include "lesson/step_table.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const char generalUsage[] =
    "NAME\n"
    "    ambrel-export - the Ambrel crane lesson as a printable sheet, animations and stills\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export sheet -o FILE.pdf|FILE.png [--paper a4|letter] [--dpi N] [--color COLOR]\n"
    "    ambrel-export animation (--step N | --lesson) -o FILE.gif [--fps N] [--hold S] [look]\n"
    "    ambrel-export still --step N [--tick N] -o FILE.png [look]\n"
    "    ambrel-export frames --step N -o FOLDER [look]\n"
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
    "    Each option is given once.\n"
    "    -o, --output PATH   what to write, named for what it holds (.png for still\n"
    "                        and frames, .gif for animation, .pdf or .png for\n"
    "                        sheet); an existing file is replaced only by a\n"
    "                        complete new one, and a killed run leaves nothing\n"
    "    -q, --quiet         no progress bar (it is shown only on a terminal anyway;\n"
    "                        plain lines where TERM is unset or dumb)\n"
    "    --jobs N            rendering processes, 1 to 64, never more than the\n"
    "                        processors (default: one per core, at most 8)\n"
    "    -h, --help          the manual of the verb\n"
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

const char sheetUsage[] =
    "NAME\n"
    "    ambrel-export sheet - the lesson as a folding diagram, to print and fold from\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export sheet -o FILE.pdf [--paper a4|letter] [--color COLOR]\n"
    "    ambrel-export sheet -o FILE.png [--paper a4|letter] [--dpi N] [--color COLOR]\n"
    "\n"
    "DESCRIPTION\n"
    "    Two pages. The first starts with the title and a key to the symbols\n"
    "    (valley fold, mountain fold, fold and unfold, unfold, crease, turn over,\n"
    "    squash, petal fold, reverse fold). Then every phase of every step has\n"
    "    a panel (3a, 3b, 3c, ...): the paper before that phase, all at one\n"
    "    scale, the symbols of its fold drawn over it, and a sentence on what to\n"
    "    do. The fold lines, arrows and creases are found from the lesson's own\n"
    "    motion. The last panel shows the finished crane, larger. The paper's\n"
    "    coloured side is light grey, so a learner sees which side is up; the\n"
    "    text is set in Liberation Sans (fonts-liberation) on every machine. A\n"
    "    .pdf has vector text and symbols and 300-dpi pictures; a .png is the\n"
    "    two pages side by side as one picture.\n"
    "\n"
    "OPTIONS\n"
    "    -o, --output FILE   FILE.pdf or FILE.png\n"
    "    --paper a4|letter   the page size (default a4)\n"
    "    --dpi N             pixels per inch of a .png sheet, 30 to 600 (default 150)\n"
    "    --color COLOR       the paper's coloured side, the one outside the\n"
    "                        finished crane: none (white on both sides), #RRGGBB\n"
    "                        or grey, red, orange, yellow, green, blue, purple,\n"
    "                        pink (default grey, a light grey any printer prints)\n"
    "    --layout            print where each picture lies: one line \"LABEL PAGE\n"
    "                        X Y WIDTH HEIGHT\" per panel (LABEL is 1, 2, 3a, ...,\n"
    "                        9b or crane; PAGE 1 or 2), in pixels from the page's\n"
    "                        top-left corner at the pictures' resolution\n"
    "    -q, --quiet, --jobs N, -h, --help   as for every verb\n"
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given) or Liberation\n"
    "    Sans missing, 2 bad usage.\n";

const char animationUsage[] =
    "NAME\n"
    "    ambrel-export animation - a step, or the whole lesson, as an animated GIF\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export animation --step N -o FILE.gif [--fps N] [--hold S] [look]\n"
    "    ambrel-export animation --lesson -o FILE.gif [--fps N] [--hold S] [look]\n"
    "\n"
    "DESCRIPTION\n"
    "    The step's ticks as frames, from its first tick to its end pose, at the\n"
    "    program's 60 ticks a second: at --fps 30 every other tick is kept. The\n"
    "    GIF lasts the ticks / 60 s plus the holds (to the GIF's 1/100 s), and\n"
    "    loops. --lesson plays the nine steps one after another, each from its\n"
    "    start. By default the frames have no help lines and no prompt but a\n"
    "    caption bar at the bottom, in black and white: the step and what to do\n"
    "    in its phase (\"Step 5b  Fold the top triangle down ...\"), changing\n"
    "    as the lesson goes on; --text gives the program's frame instead. The\n"
    "    palette is exact (black, white, the help text's blue, the prompt's red\n"
    "    and the paper's --color); nothing is dithered.\n"
    "\n"
    "OPTIONS\n"
    "    --step N            the step, 1 to 9\n"
    "    --lesson            all nine steps\n"
    "    --fps N             frames a second, 1 to 60 (default 30). Above 50 some\n"
    "                        frames last 1/100 s, which many browsers slow down\n"
    "    --hold S            seconds each end pose stays, 0 to 10 (default 1)\n"
    "    --size WxH          default 480x360\n"
    "    --text              the program's frame: its help lines and the step\n"
    "                        prompt, in the window framing, and no caption bar\n"
    "    --no-text           the model alone: no help lines, no caption bar\n"
    "    look options as for still, but without --text the framing is run (one\n"
    "                        scale for every frame, fitted to every pose shown)\n"
    "                        unless --frame is given\n"
    "    -o, -q, --quiet, --jobs N, -h, --help   as for every verb\n"
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given) or Liberation\n"
    "    Sans missing for the caption bar, 2 bad usage.\n";

const char stillUsage[] =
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
    "OPTIONS\n"
    "    --step N            the step, 1 to 9\n"
    "    --tick N            0 to the step's last tick (181, 181, 226, 341, 503,\n"
    "                        69, 249, 183, 181 for steps 1 to 9)\n"
    "    --size WxH          the picture, each side 1 to 8192 (default 640x480,\n"
    "                        the program's window)\n"
    "    --text, --no-text   with or without the help lines and the step prompt\n"
    "                        (default with, in the window framing; animation and\n"
    "                        frames have a caption bar instead unless --text)\n"
    "    --frame window|pose|lesson|run\n"
    "                        window: the program's window at that size (the\n"
    "                        default with the text); pose: the model of this pose\n"
    "                        fills the picture (the default with --no-text);\n"
    "                        lesson: the box that holds every end pose fills it,\n"
    "                        the same scale for every step (as on the sheet);\n"
    "                        run: the box of every pose of the step fills it\n"
    "    --background black|white|transparent\n"
    "                        black as on screen (default); white for print;\n"
    "                        transparent, e.g. for an icon\n"
    "    --edge, --no-edge   the paper's outer edge drawn black, so that white\n"
    "                        paper shows on white (default: on, except on black)\n"
    "    --color COLOR       the paper's coloured side (the one outside the\n"
    "                        finished crane) in COLOR: #RRGGBB or grey, red,\n"
    "                        orange, yellow, green, blue, purple, pink; none for\n"
    "                        white on both sides, as the program draws (default)\n"
    "    --yaw DEG           turn as the Left arrow does, -359 to 359 (Right: less)\n"
    "    --pitch DEG         turn as the Up arrow does, -359 to 359 (Down: less);\n"
    "                        yaw about the vertical axis first, then pitch\n"
    "    -o, -q, --quiet, --jobs N, -h, --help   as for every verb\n"
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n"
    "\n"
    "EXAMPLE\n"
    "    ambrel-export still --step 9 --no-text --background transparent --size 256x256 -o icon.png\n";

const char framesUsage[] =
    "NAME\n"
    "    ambrel-export frames - one PNG per tick of a step\n"
    "\n"
    "SYNOPSIS\n"
    "    ambrel-export frames --step N -o FOLDER [look]\n"
    "\n"
    "DESCRIPTION\n"
    "    FOLDER/stepN-0001.png to FOLDER/stepN-LAST.png, the frames after ticks 1\n"
    "    to the step's last, each with the caption bar of an animation (with\n"
    "    --text: as the program shows them). The folder is made if\n"
    "    missing; each file is written whole or not at all. A run that fails\n"
    "    removes the folder if it made it; in a folder that was there, the\n"
    "    frames written before the failure stay. A run ended by a signal\n"
    "    leaves the frames written so far, also in a folder it made.\n"
    "\n"
    "OPTIONS\n"
    "    --step N            the step, 1 to 9\n"
    "    --text, --no-text   as for animation\n"
    "    look options as for still, but without --text the framing is run (one\n"
    "                        scale for every frame, fitted to every pose shown)\n"
    "                        unless --frame is given\n"
    "    -o, -q, --quiet, --jobs N, -h, --help   as for every verb\n"
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n";

const char captionsUsage[] =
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
    "OPTIONS\n"
    "    -o, --output FILE   FILE.txt (plain text) or FILE.md (Markdown); without\n"
    "                        it, or with -o -, the text goes to standard output\n"
    "    --format text|markdown\n"
    "                        the format, whatever the file's name (default: by\n"
    "                        the name, plain text on standard output)\n"
    "    -h, --help          this manual\n"
    "\n"
    "EXIT STATUS\n"
    "    0 written, 1 cannot be written (path and reason given), 2 bad usage.\n";

struct VerbName {
    const char* name;
    Verb verb;
    const char* output; // what it writes, for errors
};

const VerbName verbNames[] = {{"sheet", Verb::sheet, "a sheet"},
                              {"animation", Verb::animation, "an animation"},
                              {"still", Verb::still, "a still"},
                              {"frames", Verb::frames, "frames"},
                              {"captions", Verb::captions, "a captions file"}};

// Which verbs take an option (the bits of output_formats.h).
enum : unsigned {
    forAll = forSheet | forAnimation | forStill | forFrames | forCaptions,
    forLook = forAnimation | forStill | forFrames,
};

struct OptionName {
    const char* longName;
    char shortName;
    bool takesValue;
    unsigned verbs;
};

const OptionName optionNames[] = {
    {"output", 'o', true, forAll},        {"quiet", 'q', false, forAll & ~forCaptions},
    {"jobs", 0, true, forAll & ~forCaptions}, {"help", 'h', false, forAll},
    {"size", 0, true, forLook},           {"text", 0, false, forLook},
    {"no-text", 0, false, forLook},       {"background", 0, true, forLook},
    {"edge", 0, false, forLook},          {"no-edge", 0, false, forLook},
    {"frame", 0, true, forLook},          {"yaw", 0, true, forLook},
    {"pitch", 0, true, forLook},          {"step", 0, true, forAnimation | forStill | forFrames},
    {"tick", 0, true, forStill},          {"lesson", 0, false, forAnimation},
    {"fps", 0, true, forAnimation},       {"hold", 0, true, forAnimation},
    {"paper", 0, true, forSheet},         {"dpi", 0, true, forSheet},
    {"layout", 0, false, forSheet},       {"color", 0, true, forAll & ~forCaptions},
    {"format", 0, true, forCaptions},
};

unsigned verbBit(Verb verb)
{
    switch (verb) {
    case Verb::sheet: return forSheet;
    case Verb::animation: return forAnimation;
    case Verb::still: return forStill;
    case Verb::frames: return forFrames;
    case Verb::captions: return forCaptions;
    case Verb::none: break;
    }
    return 0;
}

const VerbName& verbNamed(Verb verb)
{
    static const VerbName none = {"", Verb::none, ""};
    for (const VerbName& v : verbNames) {
        if (v.verb == verb)
            return v;
    }
    return none;
}

const char* verbName(Verb verb)
{
    return verbNamed(verb).name;
}

bool parseWhole(const std::string& text, long least, long most, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < least || n > most)
        return false;
    value = n;
    return true;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

struct Given {
    bool text = false, noText = false, frame = false, edge = false, noEdge = false, size = false;
    bool step = false, tick = false, fps = false, hold = false;
    bool output = false;
    bool colour = false;
    bool format = false;
};

// Named colours for --color, and the sheet's default: a light grey that
// any printer prints.
struct ColourName {
    const char* name;
    uint8_t r, g, b;
};

const ColourName colourNames[] = {
    {"grey", 208, 208, 208}, {"gray", 208, 208, 208}, {"red", 230, 90, 80},     {"orange", 245, 160, 60},
    {"yellow", 245, 220, 80}, {"green", 110, 190, 110}, {"blue", 110, 160, 230}, {"purple", 170, 120, 200},
    {"pink", 240, 160, 190},
};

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

// "none", a name of colourNames or #RRGGBB.
bool parseColour(const std::string& text, PaperColour& colour)
{
    if (text == "none") {
        colour = PaperColour();
        return true;
    }
    for (const ColourName& c : colourNames) {
        if (strcasecmp(text.c_str(), c.name) == 0) {
            colour = {true, c.r, c.g, c.b};
            return true;
        }
    }
    if (text.size() != 7 || text[0] != '#')
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hexDigit(text[static_cast<size_t>(i) + 1]);
        if (v[i] < 0)
            return false;
    }
    colour = {true, static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
              static_cast<uint8_t>(v[4] * 16 + v[5])};
    return true;
}

// One option and its value into the command; false with the error.
bool applyOption(const std::string& name, const std::string& value, Command& c, Given& given, std::string& error)
{
    long n = 0;
    auto bad = [&](const std::string& what) {
        error = "--" + name + ": " + what;
        return false;
    };
    auto quoted = [&] { return "'" + value + "' "; };
    if (name == "output") {
        if (value.empty())
            return bad("give the path to write");
        c.settings.output = value;
        given.output = true;
    } else if (name == "quiet") {
        c.settings.quiet = true;
    } else if (name == "jobs") {
        if (!parseWhole(value, 1, mostWorkers, n))
            return bad(quoted() + "is not a number of processes: give 1 to 64");
        c.settings.jobs = static_cast<int>(n);
    } else if (name == "help") {
        c.help = true;
    } else if (name == "size") {
        const size_t x = value.find_first_of("xX");
        long w = 0, h = 0;
        if (x == std::string::npos || !parseWhole(value.substr(0, x), 1, largestPictureSide, w) ||
            !parseWhole(value.substr(x + 1), 1, largestPictureSide, h))
            return bad(quoted() + "is not a size: give WIDTHxHEIGHT, each 1 to 8192");
        c.look.width = static_cast<int>(w);
        c.look.height = static_cast<int>(h);
        given.size = true;
    } else if (name == "text") {
        given.text = true;
    } else if (name == "no-text") {
        given.noText = true;
    } else if (name == "background") {
        if (value == "black")
            c.look.background = Background::black;
        else if (value == "white")
            c.look.background = Background::white;
        else if (value == "transparent")
            c.look.background = Background::transparent;
        else
            return bad(quoted() + "is not a background: give black, white or transparent");
    } else if (name == "color") {
        if (!parseColour(value, c.look.colour))
            return bad(quoted() + "is not a colour: give none, #RRGGBB or one of grey, red, orange, yellow, green, "
                                  "blue, purple, pink");
        given.colour = true;
    } else if (name == "edge" || name == "no-edge") {
        c.look.edge = name == "edge";
        (name == "edge" ? given.edge : given.noEdge) = true;
    } else if (name == "frame") {
        if (value == "window")
            c.look.framing = Framing::window;
        else if (value == "pose")
            c.look.framing = Framing::pose;
        else if (value == "lesson")
            c.look.framing = Framing::lesson;
        else if (value == "run")
            c.look.framing = Framing::run;
        else
            return bad(quoted() + "is not a framing: give window, pose, lesson or run");
        given.frame = true;
    } else if (name == "yaw" || name == "pitch") {
        if (!parseWhole(value, -359, 359, n))
            return bad(quoted() + "is not an angle: give whole degrees from -359 to 359");
        (name == "yaw" ? c.look.yaw : c.look.pitch) = static_cast<int>(n);
    } else if (name == "step") {
        if (!parseWhole(value, 1, foldStepCount, n))
            return bad(quoted() + "is not a step: give 1 to 9");
        c.step = static_cast<int>(n);
        given.step = true;
    } else if (name == "tick") {
        if (!parseWhole(value, 0, 1000000, n))
            return bad(quoted() + "is not a tick: give a whole number from 0 to the step's last tick");
        c.tick = static_cast<int>(n);
        given.tick = true;
    } else if (name == "lesson") {
        c.lesson = true;
    } else if (name == "fps") {
        if (!parseWhole(value, 1, ticksPerSecond, n))
            return bad(quoted() + "is not a frame rate: give 1 to 60 frames a second");
        c.fps = static_cast<int>(n);
    } else if (name == "hold") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(seconds >= 0.0 && seconds <= 10.0))
            return bad(quoted() + "is not a hold: give seconds from 0 to 10");
        c.holdCentiseconds = static_cast<int>(std::lround(seconds * 100.0));
    } else if (name == "paper") {
        if (strcasecmp(value.c_str(), "a4") == 0)
            c.paper = Paper::a4;
        else if (strcasecmp(value.c_str(), "letter") == 0)
            c.paper = Paper::letter;
        else
            return bad(quoted() + "is not a paper size: give a4 or letter");
    } else if (name == "dpi") {
        if (!parseWhole(value, 30, 600, n))
            return bad(quoted() + "is not a resolution: give 30 to 600 dots per inch");
        c.dpi = static_cast<int>(n);
    } else if (name == "layout") {
        c.layout = true;
    } else if (name == "format") {
        if (value != "text" && value != "markdown")
            return bad(quoted() + "is not a format: give text or markdown");
        c.markdown = value == "markdown";
        given.format = true;
    }
    return true;
}

// The checks that need the whole command line.
bool completeCommand(Command& c, const Given& given, std::string& error)
{
    // The captions go to standard output unless a file is named; its
    // extension gives the format unless --format does.
    if (c.verb == Verb::captions && (!given.output || c.settings.output == "-")) {
        c.settings.output.clear();
        return true;
    }
    if (!given.output) {
        error = c.verb == Verb::frames ? "-o: give the folder to write the frames into (-o FOLDER)"
                                       : "-o: give the file to write (-o FILE)";
        return false;
    }
    // What the file is named must say what it holds.
    const OutputFormat* format = outputFormatOf(c.settings.output);
    if (c.verb != Verb::frames && (format == nullptr || !(format->verbs & verbBit(c.verb)))) {
        error = "-o: '" + c.settings.output + "': " + verbNamed(c.verb).output + " is written as " +
                fileNamesFor(verbBit(c.verb));
        return false;
    }
    if (c.verb == Verb::sheet) {
        if (c.dpi != 0 && endsWith(c.settings.output, ".pdf")) {
            error = "--dpi: a PDF sheet has 300-dpi pictures; --dpi is for a .png sheet";
            return false;
        }
        if (c.dpi == 0)
            c.dpi = endsWith(c.settings.output, ".pdf") ? 300 : 150;
        if (!given.colour)
            c.look.colour = sheetPaperColour;
        return true;
    }
    if (c.verb == Verb::captions) {
        if (!given.format)
            c.markdown = endsWith(c.settings.output, ".md");
        return true;
    }
    if (c.verb == Verb::animation) {
        if (c.lesson == given.step) {
            error = given.step ? "--lesson: give either --step N or --lesson, not both"
                               : "--step: give the step to play, 1 to 9, or --lesson for all nine";
            return false;
        }
        if (!given.size) {
            c.look.width = 480;
            c.look.height = 360;
        }
    } else if (!given.step) {
        error = "--step: give the step to show, 1 to 9";
        return false;
    }
    if (c.verb == Verb::still) {
        const int last = foldSteps[c.step].ticks;
        if (!given.tick)
            c.tick = last;
        if (c.tick > last) {
            error = "--tick: step " + std::to_string(c.step) + " has " + std::to_string(last) +
                    " ticks: give 0 to " + std::to_string(last);
            return false;
        }
    }
    if (given.text && given.noText) {
        error = "--text: give --text or --no-text, not both";
        return false;
    }
    if (given.edge && given.noEdge) {
        error = "--edge: give --edge or --no-edge, not both";
        return false;
    }
    // Without the text a still is fitted to its own pose; a run of frames
    // keeps one scale, or the paper would grow and shrink as it folds.
    // An animation or frames, for a page or a slide, have the caption bar
    // instead of the program's help lines unless --text asks for those.
    c.look.caption = (c.verb == Verb::animation || c.verb == Verb::frames) && !given.text && !given.noText;
    if (!given.frame)
        c.look.framing = !given.noText && !c.look.caption ? Framing::window
                         : c.verb == Verb::still           ? Framing::pose
                                                           : Framing::run;
    c.look.firstStep = c.lesson ? 1 : c.step;
    c.look.lastStep = c.lesson ? foldStepCount : c.step;
    c.look.text = !c.look.caption && (given.text || (!given.noText && c.look.framing == Framing::window));
    if (c.look.text && c.look.framing != Framing::window) {
        error = "--text: the help text goes with --frame window; give --no-text for --frame pose or lesson";
        return false;
    }
    if (!given.edge && !given.noEdge)
        c.look.edge = c.look.background != Background::black;
    return true;
}

} // namespace

bool parseCommandLine(int argc, char** argv, Command& c, std::string& error)
{
    c = Command();
    if (argc < 2) {
        error = "give a verb: sheet, animation, still, frames or captions (see ambrel-export --help)";
        return false;
    }
    const std::string first = argv[1];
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
    if (c.verb == Verb::none) {
        error = "'" + first + "' is not a verb: give sheet, animation, still, frames or captions (see ambrel-export --help)";
        return false;
    }
    Given given;
    // Each option once: a second value would silently replace the first.
    bool seen[sizeof optionNames / sizeof optionNames[0]] = {};
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string name;
        std::string value;
        bool hasValue = false;
        const OptionName* option = nullptr;
        if (arg.size() == 2 && arg[0] == '-' && arg[1] != '-') {
            for (const OptionName& o : optionNames) {
                if (o.shortName == arg[1])
                    option = &o;
            }
        } else if (arg.rfind("--", 0) == 0) {
            name = arg.substr(2);
            const size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                hasValue = true;
            }
            for (const OptionName& o : optionNames) {
                if (name == o.longName)
                    option = &o;
            }
        }
        if (option == nullptr || !(option->verbs & verbBit(c.verb))) {
            error = "'" + arg + "' is not an option of " + verbName(c.verb) + " (see ambrel-export " +
                    verbName(c.verb) + " --help)";
            return false;
        }
        name = option->longName;
        bool& once = seen[option - optionNames];
        if (once) {
            error = "--" + name + ": given twice: give it once";
            return false;
        }
        once = true;
        if (option->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                error = "--" + name + ": give a value (see ambrel-export " + std::string(verbName(c.verb)) +
                        " --help)";
                return false;
            }
            value = argv[++i];
        } else if (!option->takesValue && hasValue) {
            error = "--" + name + ": takes no value";
            return false;
        }
        if (!applyOption(name, value, c, given, error))
            return false;
    }
    if (c.help)
        return true;
    return completeCommand(c, given, error);
}

const char* usageText(Verb verb)
{
    switch (verb) {
    case Verb::sheet: return sheetUsage;
    case Verb::animation: return animationUsage;
    case Verb::still: return stillUsage;
    case Verb::frames: return framesUsage;
    case Verb::captions: return captionsUsage;
    case Verb::none: break;
    }
    return generalUsage;
}

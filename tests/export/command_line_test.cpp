// ambrel-export's command line as parseCommandLine reads it: the spellings
// each value takes and those it refuses, with the one-line error (the exit
// code of every refusal is exitUsage, checked through the program by the
// export tests' bad command lines).
#include "export/command_line.h"

#include "export/workers.h"
#include "lesson/step_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What one call of parseCommandLine gave: its return value, the command it filled in and its error
// line, kept together so that a test can check any of them after the arguments are gone.
struct Parsed {
    bool ok;
    Command command;
    std::string error;
};

// Builds the argument vector a main function would get, with the program's name first, so that the
// cases list only what follows it. The arguments are taken by value because the name is inserted
// among them, and because argv points into these strings, which must last until the parse returns.
Parsed parse(std::vector<std::string> args)
{
    // The name goes in before any pointer is taken: inserting can move the strings, and pointers
    // taken earlier would dangle.
    args.insert(args.begin(), "ambrel-export");
    // Unlike main's, this argv has no null pointer after its last argument, so the count passed
    // with it is the one mark of its end.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.ok = parseCommandLine(static_cast<int>(argv.size()), argv.data(), p.command, p.error);
    return p;
}

// For failure messages: the quotes show where an argument begins and ends, so that a stray space
// can be seen. The arguments --size and "10x10 " give '--size' '10x10 ' with the space inside the
// second pair.
std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args)
        line += "'" + a + "' ";
    return line;
}

// A command line taken, and what it must have set.
struct TakenCase {
    std::vector<std::string> args;
    // Asked of the parsed command. It looks at the fields its row is about and leaves the others
    // unchecked.
    std::function<bool(const Command&)> holds;
};

// Every named value in any case, each number in digits.
TEST(CommandLine, TakesEveryNamedValueInAnyCase)
{
    // Makes a check for one colour. The inner lambda copies r, g and b, since it is called long
    // after the outer call has returned. It also wants twoSided set, so a colour with the right
    // numbers but the flag off fails.
    const auto colour = [](int r, int g, int b) {
        return [=](const Command& c) {
            return c.look.colour.twoSided && c.look.colour.r == r && c.look.colour.g == g && c.look.colour.b == b;
        };
    };
    // For "none" the flag alone decides; the three components may hold anything.
    const auto white = [](const Command& c) { return !c.look.colour.twoSided; };
    // Besides upper and lower case, the rows cover a value given after an equals sign:
    // --size=0010x8192 is 10 by 8192, so leading zeros do not make a number octal. After --yaw,
    // "-359" has to be read as a value although it begins with a dash. Some values are kept in
    // other units: a hold of 2.55 seconds as 255 centiseconds, a speed of 1/4 as a slowdown of 4.
    // An explicit --format wins over the output's extension, and two rows leave an option out to
    // check its default: slowdown 1, and large off.
    const TakenCase cases[] = {
        {{"still", "--step", "3", "--color", "none", "-o", "a.png"}, white},
        {{"still", "--step", "3", "--color", "None", "-o", "a.png"}, white},
        {{"still", "--step", "3", "--color", "NONE", "-o", "a.png"}, white},
        {{"still", "--step", "3", "--color", "Red", "-o", "a.png"}, colour(230, 90, 80)},
        {{"still", "--step", "3", "--color", "GRAY", "-o", "a.png"}, colour(208, 208, 208)},
        {{"still", "--step", "3", "--color", "#E0605a", "-o", "a.png"}, colour(0xE0, 0x60, 0x5A)},
        {{"sheet", "--color", "nOnE", "-o", "a.pdf"}, white},
        {{"still", "--step", "3", "--background", "White", "-o", "a.png"},
         [](const Command& c) { return c.look.background == Background::white; }},
        {{"still", "--step", "3", "--background", "TRANSPARENT", "-o", "a.png"},
         [](const Command& c) { return c.look.background == Background::transparent; }},
        {{"still", "--step", "3", "--no-text", "--frame", "Lesson", "-o", "a.png"},
         [](const Command& c) { return c.look.framing == Framing::lesson; }},
        {{"sheet", "--paper", "A4", "-o", "a.pdf"}, [](const Command& c) { return c.paper == Paper::a4; }},
        {{"sheet", "--paper", "LETTER", "-o", "a.pdf"}, [](const Command& c) { return c.paper == Paper::letter; }},
        {{"captions", "--format", "Markdown", "-o", "a.txt"}, [](const Command& c) { return c.markdown; }},
        {{"captions", "--format", "TEXT", "-o", "a.md"}, [](const Command& c) { return !c.markdown; }},
        {{"still", "--step", "3", "--size", "10x20", "-o", "a.png"},
         [](const Command& c) { return c.look.width == 10 && c.look.height == 20; }},
        {{"still", "--step", "3", "--size=0010x8192", "-o", "a.png"},
         [](const Command& c) { return c.look.width == 10 && c.look.height == 8192; }},
        {{"still", "--step", "3", "--yaw", "-359", "--pitch", "0", "-o", "a.png"},
         [](const Command& c) { return c.look.yaw == -359 && c.look.pitch == 0; }},
        {{"animation", "--step", "3", "--hold", "2.55", "-o", "a.gif"},
         [](const Command& c) { return c.holdCentiseconds == 255; }},
        {{"animation", "--step", "3", "--hold", "10", "-o", "a.gif"},
         [](const Command& c) { return c.holdCentiseconds == 1000; }},
        {{"animation", "--lesson", "--jobs", "64", "-o", "a.gif"},
         [](const Command& c) { return c.settings.jobs == 64; }},
        {{"animation", "--step", "3", "-o", "a.gif"}, [](const Command& c) { return c.settings.slowdown == 1; }},
        {{"animation", "--step", "3", "--speed", "1/4", "-o", "a.gif"},
         [](const Command& c) { return c.settings.slowdown == 4; }},
        {{"frames", "--step", "3", "--speed=1/8", "-o", "f"},
         [](const Command& c) { return c.settings.slowdown == 8; }},
        {{"frames", "--step", "3", "--speed", "1", "-o", "f"},
         [](const Command& c) { return c.settings.slowdown == 1; }},
        {{"sheet", "--large", "-o", "a.pdf"}, [](const Command& c) { return c.large; }},
        {{"sheet", "-o", "a.pdf"}, [](const Command& c) { return !c.large; }},
    };
    for (const TakenCase& c : cases) {
        const Parsed p = parse(c.args);
        // EXPECT rather than ASSERT, so that one bad row does not hide those after it. The check
        // below therefore runs even when the parse was refused, and a single fault can report
        // twice.
        EXPECT_TRUE(p.ok) << joined(c.args) << ": " << p.error;
        EXPECT_TRUE(c.holds(p.command)) << joined(c.args);
    }
}

// A command line refused, and the error's line.
struct RefusedCase {
    std::vector<std::string> args;
    // Compared whole, so a change in a message's wording needs the same change here.
    std::string error;
};

// Writes limits the way the messages do, both ends included: range(1, 8) gives "1 to 8".
std::string range(long least, long most)
{
    return std::to_string(least) + " to " + std::to_string(most);
}

// One strict spelling for sizes and numbers (digits, a lower-case x), and
// the limits the messages give are the program's own.
TEST(CommandLine, RefusesEveryOtherSpellingWithTheLimitsItTakes)
{
    // These four endings take their limits from the program's constants, so a changed limit moves
    // the expected text with it. The bounds for angles, holds and resolutions are written out in
    // the rows below and have to be changed by hand.
    const std::string size = "is not a size: give WIDTHxHEIGHT, each " + range(1, largestPictureSide);
    const std::string jobs = "is not a number of processes: give " + range(1, mostWorkers);
    const std::string step = "is not a step: give " + range(1, foldStepCount);
    const std::string fps = "is not a frame rate: give " + range(1, ticksPerSecond) + " frames a second";
    // Many rows are spellings that strtol or strtod would take, such as " 4", "+4", "1e0" and
    // "inf", but that are refused here. Others lie just past a limit, such as mostWorkers + 1 or
    // 10.01 seconds. The twenty nines overflow 64 bits and must give the usual message, not a
    // wrapped number. "0x10" is refused twice for different reasons: as a size it is 0 wide, below
    // the least of 1, and as a number of processes it is hexadecimal. Option names, unlike named
    // values, must match in case, as --STEP shows.
    const RefusedCase cases[] = {
        {{"still", "--step", "3", "--size", "10X10", "-o", "a.png"}, "--size: '10X10' " + size},
        {{"still", "--step", "3", "--size", " 10x10", "-o", "a.png"}, "--size: ' 10x10' " + size},
        {{"still", "--step", "3", "--size", "10x10 ", "-o", "a.png"}, "--size: '10x10 ' " + size},
        {{"still", "--step", "3", "--size", "10 x10", "-o", "a.png"}, "--size: '10 x10' " + size},
        {{"still", "--step", "3", "--size", "+10x10", "-o", "a.png"}, "--size: '+10x10' " + size},
        {{"still", "--step", "3", "--size", "10x-10", "-o", "a.png"}, "--size: '10x-10' " + size},
        {{"still", "--step", "3", "--size", "10x10x10", "-o", "a.png"}, "--size: '10x10x10' " + size},
        {{"still", "--step", "3", "--size", "x10", "-o", "a.png"}, "--size: 'x10' " + size},
        {{"still", "--step", "3", "--size", "0x10", "-o", "a.png"}, "--size: '0x10' " + size},
        {{"still", "--step", "3", "--size", std::to_string(largestPictureSide + 1) + "x1", "-o", "a.png"},
         "--size: '" + std::to_string(largestPictureSide + 1) + "x1' " + size},
        {{"animation", "--lesson", "--jobs", " 4", "-o", "a.gif"}, "--jobs: ' 4' " + jobs},
        {{"animation", "--lesson", "--jobs", "+4", "-o", "a.gif"}, "--jobs: '+4' " + jobs},
        {{"animation", "--lesson", "--jobs", "0x10", "-o", "a.gif"}, "--jobs: '0x10' " + jobs},
        {{"animation", "--lesson", "--jobs", std::to_string(mostWorkers + 1), "-o", "a.gif"},
         "--jobs: '" + std::to_string(mostWorkers + 1) + "' " + jobs},
        {{"animation", "--lesson", "--jobs", "99999999999999999999", "-o", "a.gif"},
         "--jobs: '99999999999999999999' " + jobs},
        {{"still", "--step", "3.0", "-o", "a.png"}, "--step: '3.0' " + step},
        {{"still", "--step", std::to_string(foldStepCount + 1), "-o", "a.png"},
         "--step: '" + std::to_string(foldStepCount + 1) + "' " + step},
        {{"animation", "--step", "3", "--fps", std::to_string(ticksPerSecond + 1), "-o", "a.gif"},
         "--fps: '" + std::to_string(ticksPerSecond + 1) + "' " + fps},
        {{"still", "--step", "3", "--yaw", "+30", "-o", "a.png"},
         "--yaw: '+30' is not an angle: give whole degrees from -359 to 359"},
        {{"animation", "--step", "3", "--hold", "1e0", "-o", "a.gif"},
         "--hold: '1e0' is not a hold: give seconds from 0 to 10"},
        {{"animation", "--step", "3", "--hold", " 1", "-o", "a.gif"},
         "--hold: ' 1' is not a hold: give seconds from 0 to 10"},
        {{"animation", "--step", "3", "--hold", "inf", "-o", "a.gif"},
         "--hold: 'inf' is not a hold: give seconds from 0 to 10"},
        {{"animation", "--step", "3", "--hold", "10.01", "-o", "a.gif"},
         "--hold: '10.01' is not a hold: give seconds from 0 to 10"},
        {{"sheet", "--dpi", "601", "-o", "a.png"}, "--dpi: '601' is not a resolution: give 30 to 600 dots per inch"},
        // Names in any case, but no other word.
        {{"still", "--step", "3", "--color", "nothing", "-o", "a.png"},
         "--color: 'nothing' is not a colour: give none, #RRGGBB or one of grey, red, orange, yellow, green, blue, "
         "purple, pink"},
        {{"still", "--step", "3", "--color", "#12345g", "-o", "a.png"},
         "--color: '#12345g' is not a colour: give none, #RRGGBB or one of grey, red, orange, yellow, green, blue, "
         "purple, pink"},
        {{"still", "--step", "3", "--background", " white", "-o", "a.png"},
         "--background: ' white' is not a background: give black, white or transparent"},
        {{"sheet", "--paper", "A3", "-o", "a.pdf"}, "--paper: 'A3' is not a paper size: give a4 or letter"},
        {{"captions", "--format", "md"}, "--format: 'md' is not a format: give text or markdown"},
        {{"animation", "--step", "3", "--speed", "1/3", "-o", "a.gif"},
         "--speed: '1/3' is not a speed: give 1, 1/2, 1/4 or 1/8"},
        {{"animation", "--step", "3", "--speed", "0.25", "-o", "a.gif"},
         "--speed: '0.25' is not a speed: give 1, 1/2, 1/4 or 1/8"},
        {{"still", "--step", "3", "--speed", "1/2", "-o", "a.png"},
         "'--speed' is not an option of still (see ambrel-export still --help)"},
        // The table's other refusals.
        {{"still", "--step", "3", "--text=yes", "-o", "a.png"}, "--text: takes no value"},
        {{"still", "--step", "3", "-o", ""}, "--output: give the path to write"},
        {{"still", "--step", "3", "--lesson", "-o", "a.png"},
         "'--lesson' is not an option of still (see "
         "ambrel-export still --help)"},
        {{"captions", "--jobs", "2"}, "'--jobs' is not an option of captions (see ambrel-export captions --help)"},
        {{"still", "--STEP", "3", "-o", "a.png"},
         "'--STEP' is not an option of still (see ambrel-export still --help)"},
        {{"animation", "-o", "a.gif"},
         "--step: give the step to play, " + range(1, foldStepCount) + ", or --lesson for all nine"},
    };
    for (const RefusedCase& c : cases) {
        const Parsed p = parse(c.args);
        // The result and the message are checked apart, so a command line wrongly taken and one
        // refused in the wrong words can be told from each other.
        EXPECT_FALSE(p.ok) << joined(c.args);
        EXPECT_EQ(p.error, c.error) << joined(c.args);
    }
}

// Each verb's manual lists every option the verb takes, and no other.
TEST(CommandLine, EachVerbsManualListsTheOptionsItTakes)
{
    // The names tried with each verb. An option missing from this list is never tried, so a new
    // one has to be added here for the manuals to be checked for it.
    const char* const names[] = {"--output", "--quiet",      "--jobs",  "--help",    "--step",  "--lesson", "--tick",
                                 "--fps",    "--hold",       "--paper", "--dpi",     "--size",  "--text",   "--no-text",
                                 "--frame",  "--background", "--edge",  "--no-edge", "--color", "--yaw",    "--pitch",
                                 "--layout", "--format",     "--speed", "--large"};
    // This array and the next run in parallel: verbNames[v] is how verbs[v] is spelled on the
    // command line. A verb added to one needs its partner at the same place in the other.
    const Verb verbs[] = {Verb::sheet, Verb::animation, Verb::still, Verb::frames, Verb::captions};
    const char* const verbNames[] = {"sheet", "animation", "still", "frames", "captions"};
    // The look options of animation and frames are listed with still's.
    const char* const lookOnly[] = {"--size",    "--frame", "--background", "--edge",
                                    "--no-edge", "--color", "--yaw",        "--pitch"};
    for (size_t v = 0; v < std::size(verbs); ++v) {
        const std::string manual = usageText(verbs[v]);
        // The search starts at the heading, so a name mentioned earlier in the manual does not
        // count as listed. If the heading is absent, find gives npos and substr throws
        // std::out_of_range, so such a manual cannot pass unnoticed.
        const std::string options = manual.substr(manual.find("\nOPTIONS\n"));
        for (const char* name : names) {
            // Taken: a value, or none; either way not "not an option".
            const Parsed p = parse({verbNames[v], name});
            // The name is given bare, so the parse may well fail for another reason, such as a
            // missing value; p.ok is therefore not looked at. For captions with --jobs the error
            // says "is not an option", and taken is false. This rests on the message's wording: if
            // that phrase changed, every name would seem to be taken.
            const bool taken = p.error.find("is not an option") == std::string::npos;
            // Becomes true for a look option with any verb but still, so those names are compared
            // in still's manual alone.
            bool listedWithStill = false;
            for (const char* look : lookOnly)
                listedWithStill = listedWithStill || (verbs[v] != Verb::still && std::string(look) == name);
            // A space, a comma or a line end must follow the name, so that a longer word does not
            // pass for it: "--frames" would not count as "--frame". A name followed directly by an
            // equals sign does not count either.
            const bool listed = options.find(std::string(name) + " ") != std::string::npos ||
                                options.find(std::string(name) + ",") != std::string::npos ||
                                options.find(std::string(name) + "\n") != std::string::npos;
            if (!listedWithStill) {
                // Equality checks both directions: an option the verb takes but its manual leaves
                // out fails, and so does one the manual lists but the verb refuses.
                EXPECT_EQ(listed, taken) << verbNames[v] << " " << name << ":\n" << options;
            }
        }
    }
}

} // namespace

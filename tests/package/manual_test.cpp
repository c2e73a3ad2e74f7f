// What a user reads about each program says the same in its manual page
// and in its --help: the same options (or keys) with the same values and
// numbers, and the same synopsis; and both programs answer --version alike.
//
// The manual is read from its roff source and the help from the program's
// own output, so that a change to either that the other lacks fails here.
#include "tests/support/command_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::set<std::string>;

// What one option or key is said to be: the values its tag lists
// (a|b|c), and the numbers its description gives (ranges, defaults).
struct Facts {
    Words values;
    Words numbers;
    bool operator==(const Facts&) const = default;
};

// Option (or key) name to its facts, merged over every place that lists it.
using Entries = std::map<std::string, Facts>;

std::ostream& operator<<(std::ostream& out, const Words& words)
{
    out << "{";
    for (const std::string& w : words)
        out << " " << w;
    return out << " }";
}

std::ostream& operator<<(std::ostream& out, const Facts& facts)
{
    return out << "values " << facts.values << " numbers " << facts.numbers;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// --- roff ---------------------------------------------------------------

// A roff text line as it reads: font changes dropped, escapes resolved.
std::string roffText(std::string text)
{
    static const std::pair<std::regex, const char*> escapes[] = {
        {std::regex(R"(\\f(\(..|\[[^\]]*\]|.))"), ""},
        {std::regex(R"(\\-)"), "-"},
        {std::regex(R"(\\\(mu)"), "x"},
        {std::regex(R"(\\\((lq|rq))"), "\""},
        {std::regex(R"(\\[ ~])"), " "},
        {std::regex(R"(\\&)"), ""},
        {std::regex(R"(\\e)"), "\\"},
    };
    for (const auto& [pattern, replacement] : escapes)
        text = std::regex_replace(text, pattern, replacement);
    return text;
}

// The arguments of a macro line, with roff's quoting.
std::vector<std::string> macroArguments(const std::string& rest)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            const size_t end = rest.find('"', i + 1);
            args.push_back(rest.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? rest.size() : end + 1;
        } else {
            const size_t end = rest.find(' ', i);
            args.push_back(rest.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? rest.size() : end;
        }
    }
    return args;
}

// What a line of the page reads as; empty for requests that print nothing.
std::string roffLine(const std::string& line)
{
    if (line.empty() || line[0] != '.')
        return roffText(line);
    const size_t space = line.find(' ');
    const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
    const std::vector<std::string> args = macroArguments(space == std::string::npos ? "" : line.substr(space + 1));
    std::string text;
    if (macro == "B" || macro == "I") {
        for (const std::string& a : args)
            text += (text.empty() ? "" : " ") + a;
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
        // The alternating fonts: the arguments run together.
        for (const std::string& a : args)
            text += a;
    }
    return roffText(text);
}

// A manual page: each section's lines as they read, and its tagged
// paragraphs (.TP) as tag and description.
struct Manual {
    std::map<std::string, std::vector<std::string>> sections;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> tagged;
};

Manual readManual(const std::string& path)
{
    Manual manual;
    std::string section;
    enum { prose, tag, description } at = prose;
    for (const std::string& line : lines(readText(path))) {
        if (line.rfind(".SH", 0) == 0) {
            section.clear();
            for (const std::string& word : macroArguments(line.substr(3)))
                section += (section.empty() ? "" : " ") + roffText(word);
            at = prose;
        } else if (line == ".TP") {
            at = tag;
        } else if (line == ".PP" || line == ".P" || line == ".LP") {
            at = prose;
        } else if (at == tag) {
            manual.tagged[section].push_back({roffLine(line), ""});
            at = description;
        } else {
            const std::string text = roffLine(line);
            if (text.empty())
                continue;
            manual.sections[section].push_back(text);
            if (at == description) {
                std::string& d = manual.tagged[section].back().second;
                d += (d.empty() ? "" : " ") + text;
            }
        }
    }
    return manual;
}

// --- help texts -----------------------------------------------------------

// The entries of a help text at one indent: "TAG  description" (two spaces
// or more part them; a tag alone on its line is described on the lines
// below, which are indented further).
std::vector<std::pair<std::string, std::string>> helpEntries(const std::string& help, size_t indent)
{
    std::vector<std::pair<std::string, std::string>> entries;
    bool inEntry = false;
    for (const std::string& line : lines(help)) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            inEntry = false;
        } else if (first == indent) {
            const size_t gap = line.find("  ", first);
            entries.push_back({line.substr(first, gap == std::string::npos ? std::string::npos : gap - first),
                               gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap))});
            inEntry = true;
        } else if (first > indent && inEntry) {
            std::string& d = entries.back().second;
            d += (d.empty() ? "" : " ") + line.substr(first);
        } else {
            inEntry = false;
        }
    }
    return entries;
}

// --- facts ----------------------------------------------------------------

// The words of a text between spaces and punctuation, brackets dropped.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    static const std::regex word(R"([^\s,;:()\[\]"]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        std::string w = it->str();
        while (!w.empty() && w.back() == '.')
            w.pop_back();
        if (!w.empty())
            result.push_back(w);
    }
    return result;
}

// The numbers of a description: 30, -359, 3.77, 1/100, 640x480.
Words numbersOf(const std::string& text)
{
    static const std::regex number(R"(-?[0-9]+([x/.][0-9]+)*)");
    Words result;
    for (const std::string& w : words(text)) {
        if (std::regex_match(w, number))
            result.insert(w);
    }
    return result;
}

// The option names in a text: -o, --no-text.
Words optionsOf(const std::string& text)
{
    static const std::regex option(R"(--?[a-z][a-z-]*)");
    Words result;
    for (const std::string& w : words(text)) {
        for (auto it = std::sregex_iterator(w.begin(), w.end(), option); it != std::sregex_iterator(); ++it) {
            if (it->position() == 0 || w[it->position() - 1] == '|')
                result.insert(it->str());
        }
    }
    return result;
}

// One entry's facts, under each option its tag names (or under the tag
// itself for a key). The listed values are the words of the tag with a |.
void addEntry(Entries& entries, const std::string& tag, const std::string& description, bool options)
{
    Facts facts;
    facts.numbers = numbersOf(description);
    for (const std::string& w : words(tag)) {
        if (w.find('|') == std::string::npos)
            continue;
        std::istringstream values(w);
        for (std::string v; std::getline(values, v, '|');)
            facts.values.insert(v);
    }
    const Words names = options ? optionsOf(tag) : Words{tag};
    for (const std::string& name : names) {
        Facts& merged = entries[name];
        merged.values.insert(facts.values.begin(), facts.values.end());
        merged.numbers.insert(facts.numbers.begin(), facts.numbers.end());
    }
}

// --- the programs ---------------------------------------------------------

struct ProgramCase {
    const char* program;
    const char* manual;
    std::vector<std::vector<std::string>> helps; // the --help command lines
    const char* manualSection;                   // sections ending so hold the entries
    size_t helpIndent;                           // the entries' indent in the help
    bool options;                                // entries are options (else keys)
};

const ProgramCase programCases[] = {
    {AMBREL_PROGRAM, AMBREL_SOURCE_DIR "/packaging/ambrel.1", {{"--help"}}, "KEYS", 2, false},
    {AMBREL_EXPORT_PROGRAM,
     AMBREL_SOURCE_DIR "/packaging/ambrel-export.1",
     {{"--help"}, {"sheet", "--help"}, {"animation", "--help"}, {"still", "--help"}, {"frames", "--help"}},
     "OPTIONS",
     4,
     true},
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.manual;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class ManualTest : public testing::TestWithParam<ProgramCase> {};

// The entries of the page's option (or key) sections and of every --help
// name the same options, with the same listed values and numbers.
TEST_P(ManualTest, ManualAndHelpListTheSameEntries)
{
    const ProgramCase& c = GetParam();
    const Manual manual = readManual(c.manual);
    Entries fromManual;
    for (const auto& [section, entries] : manual.tagged) {
        if (!endsWith(section, c.manualSection))
            continue;
        for (const auto& [tag, description] : entries) {
            if (!c.options || tag.rfind("-", 0) == 0)
                addEntry(fromManual, tag, description, c.options);
        }
    }
    Entries fromHelp;
    for (const std::vector<std::string>& args : c.helps) {
        const CommandRun run = runCommand(c.program, args);
        ASSERT_EQ(run.status(), 0) << run.err;
        for (const auto& [tag, description] : helpEntries(run.out, c.helpIndent)) {
            if (!c.options || tag.rfind("-", 0) == 0)
                addEntry(fromHelp, tag, description, c.options);
        }
    }
    ASSERT_GE(fromManual.size(), 6u) << "the page's " << c.manualSection << " were not found";
    Words manualNames, helpNames;
    for (const auto& entry : fromManual)
        manualNames.insert(entry.first);
    for (const auto& entry : fromHelp)
        helpNames.insert(entry.first);
    EXPECT_EQ(manualNames, helpNames) << "the manual against --help";
    for (const auto& [name, facts] : fromManual) {
        const auto help = fromHelp.find(name);
        if (help != fromHelp.end()) {
            EXPECT_EQ(facts, help->second) << name << ": the manual against --help";
        }
    }
}

// The synopsis of the page and the usage lines of --help name the same
// options.
TEST_P(ManualTest, ManualAndHelpHaveTheSameSynopsis)
{
    const ProgramCase& c = GetParam();
    Words fromManual;
    const Manual manual = readManual(c.manual);
    for (const std::string& line : manual.sections.at("SYNOPSIS")) {
        const Words options = optionsOf(line);
        fromManual.insert(options.begin(), options.end());
    }
    Words fromHelp;
    for (const std::vector<std::string>& args : c.helps) {
        bool inSynopsis = false;
        for (const std::string& line : lines(runCommand(c.program, args).out)) {
            if (line == "SYNOPSIS") {
                inSynopsis = true;
                continue;
            }
            if (line.empty())
                inSynopsis = false;
            if (inSynopsis || line.rfind("Usage: ", 0) == 0) {
                const Words options = optionsOf(line);
                fromHelp.insert(options.begin(), options.end());
            }
        }
    }
    EXPECT_FALSE(fromManual.empty());
    EXPECT_EQ(fromManual, fromHelp) << "the manual's synopsis against --help";
}

// --version prints "NAME VERSION" and exits 0, the same version from both
// programs, as the page's header gives it.
TEST_P(ManualTest, VersionIsTheProgramsNameAndTheManualsVersion)
{
    const ProgramCase& c = GetParam();
    const CommandRun run = runCommand(c.program, {"--version"});
    EXPECT_EQ(run.status(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string path = c.program;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string page = readText(c.manual);
    const std::string header = page.substr(0, page.find('\n'));
    std::smatch version;
    ASSERT_TRUE(std::regex_search(header, version, std::regex(R"re("Ambrel ([0-9.]+)")re"))) << header;
    EXPECT_EQ(run.out, name + " " + version[1].str() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualTest, testing::ValuesIn(programCases),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.options ? "ambrel_export" : "ambrel");
                         });

// The parsers above, on a fixture each: a tag with its values, a tag alone
// on its line, an alternating-font macro, and numbers among words.
TEST(ManualParsing, ReadsTagsValuesAndNumbers)
{
    EXPECT_EQ(roffLine(R"(.BR \-o ", " \-\-output " \fIPATH\fR")"), "-o, --output PATH");
    EXPECT_EQ(roffLine(R"(.BI \-\-size " W\fBx\fPH")"), "--size WxH");
    EXPECT_EQ(roffLine(R"(.B arrows)"), "arrows");
    EXPECT_EQ(roffLine(R"(Turn as the Up arrow, \-359 to 359.)"), "Turn as the Up arrow, -359 to 359.");

    const auto entries = helpEntries("OPTIONS\n"
                                     "    --jobs N            processes, 1 to 64 (default: one per core,\n"
                                     "                        at most 8)\n"
                                     "    --frame window|pose\n"
                                     "                        window: 640x480\n"
                                     "    look options as for still\n"
                                     "                        unless 3\n",
                                     4);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "--jobs N");
    EXPECT_EQ(entries[0].second, "processes, 1 to 64 (default: one per core, at most 8)");
    EXPECT_EQ(entries[1].first, "--frame window|pose");

    Entries found;
    addEntry(found, entries[0].first, entries[0].second, true);
    addEntry(found, entries[1].first, entries[1].second, true);
    addEntry(found, "-o, -q, --quiet", "as for every verb (3.77 s, 1/100)", true);
    EXPECT_EQ(found["--jobs"], (Facts{{}, {"1", "64", "8"}}));
    EXPECT_EQ(found["--frame"], (Facts{{"window", "pose"}, {"640x480"}}));
    EXPECT_EQ(found["-q"], (Facts{{}, {"3.77", "1/100"}}));
    EXPECT_EQ(found.size(), 5u);
}

} // namespace

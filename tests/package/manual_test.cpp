// What a user reads about each program says the same in its manual page
// and in its --help: the same options (or keys) with the same values and
// numbers, and the same synopsis; and both programs answer --version alike.
//
// The manual is read from its roff source and the help from the program's
// own output, so that a change to either that the other lacks fails here.
// ambrel-export's option lists in --help are made from its option table
// (export/command_line.cpp), so the page's option lists are checked
// against that table.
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

// Appends a word to a text of words parted by one space. Appended in
// place, never by prefixing a temporary ("" or " " + word), which GCC 12's
// -Wrestrict takes at -O2 and above for an overlapping copy.
void appendWord(std::string& text, const std::string& word)
{
    if (!text.empty())
        text += ' ';
    text += word;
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
            appendWord(text, a);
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
                appendWord(section, roffText(word));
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
                appendWord(d, text);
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
            appendWord(d, line.substr(first));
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

// One entry's facts, under each option its tag names. The listed values
// are the words of the tag with a |.
void addEntry(Entries& entries, const std::string& tag, const std::string& description)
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
    for (const std::string& name : optionsOf(tag)) {
        Facts& merged = entries[name];
        merged.values.insert(facts.values.begin(), facts.values.end());
        merged.numbers.insert(facts.numbers.begin(), facts.numbers.end());
    }
}

// The words of a text between spaces, as they stand (keys such as "," and
// "." are words here).
Words spacedWords(const std::string& text)
{
    Words result;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        result.insert(w);
    return result;
}

// The keys a tag names: "1 ... 9" is 1 and 9, "= or + (keypad +)" is = and
// +; a remark in parentheses names none.
Words keysOf(const std::string& tag)
{
    Words keys = spacedWords(std::regex_replace(tag, std::regex(R"(\([^)]*\))"), ""));
    keys.erase("...");
    keys.erase("or");
    return keys;
}

// --- the programs ---------------------------------------------------------

// The tagged paragraphs of the page's sections whose title ends so.
std::vector<std::pair<std::string, std::string>> manualEntries(const std::string& path, const std::string& suffix)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [section, entries] : readManual(path).tagged) {
        if (section.size() >= suffix.size() &&
            section.compare(section.size() - suffix.size(), suffix.size(), suffix) == 0)
            result.insert(result.end(), entries.begin(), entries.end());
    }
    return result;
}

std::string helpOf(const std::string& program, const std::vector<std::string>& args)
{
    const CommandRun run = runCommand(program, args);
    EXPECT_EQ(run.status(), 0) << run.err;
    return run.out;
}

const std::vector<std::vector<std::string>> exportHelps = {
    {"--help"},          {"sheet", "--help"},  {"animation", "--help"},
    {"still", "--help"}, {"frames", "--help"}, {"captions", "--help"}};

// The options of the page's option sections and of every verb's --help
// are the same, with the same listed values and numbers.
TEST(ManualPages, ExportManualAndHelpListTheSameOptions)
{
    Entries fromManual;
    for (const auto& [tag, description] : manualEntries(AMBREL_SOURCE_DIR "/packaging/ambrel-export.1", "OPTIONS")) {
        if (tag.rfind("-", 0) == 0)
            addEntry(fromManual, tag, description);
    }
    Entries fromHelp;
    for (const std::vector<std::string>& args : exportHelps) {
        for (const auto& [tag, description] : helpEntries(helpOf(AMBREL_EXPORT_PROGRAM, args), 4)) {
            if (tag.rfind("-", 0) == 0)
                addEntry(fromHelp, tag, description);
        }
    }
    ASSERT_GE(fromManual.size(), 6u) << "the page's options were not found";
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

// Every key of ambrel --help's table has its paragraph in the page's KEYS,
// and every key there is named in the help (in the table, or beside a key
// it goes with).
TEST(ManualPages, AmbrelManualAndHelpNameTheSameKeys)
{
    Words fromManual;
    for (const auto& entry : manualEntries(AMBREL_SOURCE_DIR "/packaging/ambrel.1", "KEYS")) {
        const Words keys = keysOf(entry.first);
        fromManual.insert(keys.begin(), keys.end());
    }
    ASSERT_GE(fromManual.size(), 6u) << "the page's keys were not found";
    Words helpTags, helpText;
    for (const auto& [tag, description] : helpEntries(helpOf(AMBREL_PROGRAM, {"--help"}), 2)) {
        const Words keys = keysOf(tag);
        helpTags.insert(keys.begin(), keys.end());
        const Words text = spacedWords(tag + " " + description);
        helpText.insert(text.begin(), text.end());
    }
    for (const std::string& key : helpTags)
        EXPECT_TRUE(fromManual.count(key)) << "key " << key << " of ambrel --help is not in the manual's KEYS";
    for (const std::string& key : fromManual)
        EXPECT_TRUE(helpText.count(key)) << "key " << key << " of the manual's KEYS is not in ambrel --help";
}

struct ProgramCase {
    const char* name;
    const char* program;
    const char* manual;
    std::vector<std::vector<std::string>> helps; // the --help command lines
};

const ProgramCase programCases[] = {
    {"ambrel", AMBREL_PROGRAM, AMBREL_SOURCE_DIR "/packaging/ambrel.1", {{"--help"}}},
    {"ambrel_export", AMBREL_EXPORT_PROGRAM, AMBREL_SOURCE_DIR "/packaging/ambrel-export.1", exportHelps},
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.manual;
}

class ManualTest : public testing::TestWithParam<ProgramCase> {};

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
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// The parsers above, on a fixture each: a tag with its values, a tag alone
// on its line, an alternating-font macro, and numbers among words.
TEST(ManualParsing, ReadsTagsValuesAndNumbers)
{
    EXPECT_EQ(roffLine(R"(.BR \-o ", " \-\-output " \fIPATH\fR")"), "-o, --output PATH");
    EXPECT_EQ(roffLine(R"(.BI \-\-size " W\fBx\fPH")"), "--size WxH");
    EXPECT_EQ(roffLine(R"(.B arrows)"), "arrows");
    EXPECT_EQ(roffLine(R"(Turn as the Up arrow, \-359 to 359.)"), "Turn as the Up arrow, -359 to 359.");

    const auto entries = helpEntries(
        "OPTIONS\n"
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
    addEntry(found, entries[0].first, entries[0].second);
    addEntry(found, entries[1].first, entries[1].second);
    addEntry(found, "-o, -q, --quiet", "as for every verb (3.77 s, 1/100)");
    EXPECT_EQ(found["--jobs"], (Facts{{}, {"1", "64", "8"}}));
    EXPECT_EQ(found["--frame"], (Facts{{"window", "pose"}, {"640x480"}}));
    EXPECT_EQ(found["-q"], (Facts{{}, {"3.77", "1/100"}}));
    EXPECT_EQ(found.size(), 5u);

    EXPECT_EQ(keysOf("1 ... 9"), (Words{"1", "9"}));
    EXPECT_EQ(keysOf("= or + (keypad +)"), (Words{"=", "+"}));
    EXPECT_EQ(keysOf(". ,"), (Words{".", ","}));
}

} // namespace

/*
 * Works out the captions, paper colour and guided view for a run, and writes the learner's later
 * changes back to a small text file. At start the defaults are overlaid by the file, then by the
 * command line, and the result goes into the lesson's global switches. After each frame a switch
 * counter shows whether anything may have changed; if so, the values that differ from the last
 * ones seen are copied into the remembered set, which is then saved. Remembered and shown values
 * are kept apart so that a command-line option is not saved merely because it was in force. The
 * first failed write turns saving off until settings are started again.
 */
#include "app/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef __EMSCRIPTEN__
#ifdef _WIN32
#include "platform/win32.h"

#include <direct.h>
#include <io.h>
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#endif

namespace {

// The defaults here stand for settings that the file does not mention.
struct Remembered {
    bool captions = false;
    bool coloured = false;
    PaperRgb colour = defaultPaperColour;
    bool guided = false;
};

// What the file says (or the defaults), and what the learner saw last.
Remembered remembered;
// The values in force at the last check, command-line options included. Changes are found by
// comparing with these, not with the remembered ones.
Remembered shown;
int32_t switchesSeen = 0;
bool useFile = false;
// Set after a failed write, so that the complaint appears once and not at every switch.
bool cannotRemember = false;

const char optionColour[] = "--color";

Remembered shownNow()
{
    Remembered now;
    now.captions = captionsShown;
    now.coloured = paperTwoColoured;
    now.colour = paperColour;
    now.guided = guidedViewOn;
    return now;
}

// The counterpart of shownNow: the two must cover the same fields, or a setting would be shown but
// not saved, or the reverse.
void show(const Remembered& settings)
{
    captionsShown = settings.captions;
    paperTwoColoured = settings.coloured;
    paperColour = settings.colour;
    guidedViewOn = settings.guided;
}

#ifndef __EMSCRIPTEN__

// Carriage returns are stripped at the end too, so a file with Windows line endings reads the
// same. Text that is all blanks gives an empty string.
std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// Leaves result untouched when the value is neither word; the match is case-sensitive.
bool onOff(const std::string& value, bool& result)
{
    if (value == "on" || value == "off") {
        result = value == "on";
        return true;
    }
    return false;
}

// One line of the file into `settings`; false with the reason.
bool readLine(const std::string& line, Remembered& settings, std::string& why)
{
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#')
        return true;
    // The split is at the first equals sign, so any later one belongs to the value.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        why = "\"" + text + "\" is not NAME = VALUE";
        return false;
    }
    const std::string name = trimmed(text.substr(0, equals));
    const std::string value = trimmed(text.substr(equals + 1));
    // A known name with a bad value falls through these tests to the reasons below. When a name
    // appears twice, the later line wins, since both write to the same field.
    if (name == "captions" && onOff(value, settings.captions))
        return true;
    if (name == "guided-view" && onOff(value, settings.guided))
        return true;
    if (name == "paper" && parsePaperColour(value.c_str(), settings.coloured, settings.colour))
        return true;
    if (name == "captions" || name == "guided-view")
        why = name + " is \"" + value + "\", not on or off";
    else if (name == "paper")
        why = "paper is \"" + value + "\", not " + paperColourChoices;
    else
        why = "\"" + name + "\" is not a setting (captions, paper, guided-view)";
    return false;
}

#ifdef _WIN32
const char separator = '\\';
#else
const char separator = '/';
#endif

std::string settingsFolder(std::string& why)
{
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || appData[0] == '\0') {
        why = "APPDATA is not set";
        return "";
    }
    return std::string(appData) + "\\Ambrel";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is taken; a relative one falls back to HOME.
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/ambrel";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        why = "neither XDG_CONFIG_HOME nor HOME is set";
        return "";
    }
    return std::string(home) + "/.config/ambrel";
#endif
}

// The folder and those above it that are missing; false with the reason.
bool makeFolder(const std::string& folder, std::string& why)
{
    // Tries each prefix that ends before a separator, then the whole path. For
    // /home/u/.config/ambrel that is /home, /home/u, /home/u/.config and the full path. Starting
    // at 1 skips the empty prefix before a leading slash.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != separator)
            continue;
        const std::string part = folder.substr(0, i);
#ifdef _WIN32
        // A bare drive such as C: is not a folder to make.
        if (part.size() == 2 && part[1] == ':')
            continue;
        const int made = _mkdir(part.c_str());
#else
        const int made = mkdir(part.c_str(), 0700);
#endif
        // A folder that is already there is the usual case and counts as made.
        if (made != 0 && errno != EEXIST) {
            why = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The whole file into a temporary one beside it, then renamed over it.
bool writeFile(const std::string& path, const std::string& text, std::string& why)
{
    // The process number in the name, as in settings.ini.1234.tmp, keeps two running copies from
    // writing to the same temporary file.
    char suffix[32];
#ifdef _WIN32
    std::snprintf(suffix, sizeof suffix, ".%d.tmp", _getpid());
#else
    std::snprintf(suffix, sizeof suffix, ".%d.tmp", static_cast<int>(getpid()));
#endif
    const std::string temp = path + suffix;
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        why = std::string("cannot write ") + temp + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int error = errno;
#ifdef _WIN32
    // The data is forced to disk before the rename, so that the final name does not come to stand
    // for contents that were never stored.
    written = written && _commit(_fileno(file)) == 0;
#else
    written = written && fsync(fileno(file)) == 0;
#endif
    if (!written)
        error = errno;
    // The file is closed even after a failed write, but a close error is taken only when there was
    // no earlier one, so the first cause is reported.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) {
#ifdef _WIN32
        if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            written = false;
            // MoveFileExA does not report through errno, so a general access error stands in for
            // its reason.
            error = EACCES;
        }
#else
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            written = false;
            error = errno;
        }
#endif
    }
    if (!written) {
        std::remove(temp.c_str());
        why = std::string("cannot write ") + path + ": " + std::strerror(error);
    }
    return written;
}

// Takes the file whole or not at all: the lines go into a local set that replaces the remembered
// one only after the last check. On any failure the remembered values stay at their defaults.
void readFile()
{
    std::string why;
    const std::string path = settingsFilePath(why);
    if (path.empty())
        return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A missing file is normal on a first run and passes without a message.
        if (errno != ENOENT && errno != ENOTDIR)
            std::fprintf(stderr, "ambrel: cannot read the settings in %s: %s; they are not used\n", path.c_str(),
                         std::strerror(errno));
        return;
    }
    // A settings file is a few lines; a bigger one is not ours.
    std::string text;
    char chunk[4096];
    size_t got = 0;
    // Reading stops once 65536 bytes are held, so a huge file is not loaded whole. The size check
    // after the parsing then refuses it.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 65536)
        text.append(chunk, got);
    if (std::ferror(file)) {
        std::fprintf(stderr, "ambrel: cannot read the settings in %s: %s; they are not used\n", path.c_str(),
                     std::strerror(errno));
        std::fclose(file);
        return;
    }
    std::fclose(file);
    Remembered settings;
    int number = 0;
    bool good = true;
    // Stops at the first bad line, so number and why both describe that line. A newline at the
    // very end of the file does not add an empty line.
    for (size_t at = 0; good && at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Long lines and zero bytes are caught before parsing, which also keeps them out of the
        // message that quotes the line.
        if (line.size() > 1000 || line.find('\0') != std::string::npos) {
            why = "it is not a text of settings";
            good = false;
        } else {
            good = readLine(line, settings, why);
        }
    }
    if (good && text.size() >= 65536) {
        why = "it is not a text of settings";
        good = false;
    }
    if (!good) {
        std::fprintf(stderr, "ambrel: %s: line %d: %s; the settings in it are not used\n", path.c_str(), number,
                     why.c_str());
        return;
    }
    remembered = settings;
}

// Writes all three settings afresh, so comments or blank lines added by hand are not kept.
void writeRemembered()
{
    if (cannotRemember)
        return;
    std::string why;
    const std::string path = settingsFilePath(why);
    bool written = !path.empty();
    if (written) {
        char colourName[8];
        std::string text = "# Ambrel's settings, written by Ambrel when one is switched.\n";
        text += std::string("captions = ") + (remembered.captions ? "on" : "off") + "\n";
        text += std::string("paper = ") +
                (remembered.coloured ? paperColourName(remembered.colour, colourName) : "none") + "\n";
        text += std::string("guided-view = ") + (remembered.guided ? "on" : "off") + "\n";
        // Cuts the file name off again, leaving the folder that has to exist before the temporary
        // file can be opened in it.
        const std::string folder = path.substr(0, path.rfind(separator));
        written = makeFolder(folder, why) && writeFile(path, text, why);
    }
    if (!written) {
        std::fprintf(stderr, "ambrel: cannot remember the settings (%s); going on without\n", why.c_str());
        cannotRemember = true;
    }
}

#endif // __EMSCRIPTEN__

} // namespace

// An empty result means there is no place for a file, and both reading and writing check for it.
std::string settingsFilePath(std::string& why)
{
#ifdef __EMSCRIPTEN__
    why = "the page keeps them";
    return "";
#else
    const std::string folder = settingsFolder(why);
    return folder.empty() ? folder : folder + separator + "settings.ini";
#endif
}

// Words are split at spaces alone, and quotes have no special meaning. Options are reset first, so
// nothing is left over from an earlier call; after a false return they may be partly filled.
bool readStartOptions(const char* commandLine, StartOptions& options, std::string& error)
{
    options = StartOptions();
    std::string words = commandLine != nullptr ? commandLine : "";
    size_t at = 0;
    bool wantColour = false;
    while (at < words.size()) {
        while (at < words.size() && words[at] == ' ')
            ++at;
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        const std::string word = words.substr(at, end - at);
        at = end;
        // Trailing spaces leave an empty last word.
        if (word.empty())
            continue;
        // The word after --color is taken as its colour whatever it looks like, even if it is the
        // name of another option.
        if (wantColour) {
            wantColour = false;
            if (!parsePaperColour(word.c_str(), options.coloured, options.colour)) {
                error = std::string(optionColour) + " \"" + word + "\" is not a colour: give " + paperColourChoices;
                return false;
            }
            options.colourGiven = true;
        } else if (word == "--captions") {
            options.captions = true;
        } else if (word == "--no-settings") {
            options.noSettings = true;
        } else if (word == optionColour) {
            // The colour is expected in the next word; if the line ends first, the check after the
            // loop reports it.
            wantColour = true;
        } else if (word.compare(0, sizeof optionColour, std::string(optionColour) + "=") == 0) {
            const std::string value = word.substr(sizeof optionColour);
            if (!parsePaperColour(value.c_str(), options.coloured, options.colour)) {
                error = std::string(optionColour) + " \"" + value + "\" is not a colour: give " + paperColourChoices;
                return false;
            }
            options.colourGiven = true;
        }
    }
    if (wantColour) {
        error = std::string(optionColour) + " needs a colour: " + paperColourChoices;
        return false;
    }
    return true;
}

// Must run before the first rememberSettings call, which compares against the values and the
// counter stored here.
void startSettings(const StartOptions& options)
{
    remembered = Remembered();
    cannotRemember = false;
    useFile = !options.noSettings;
#ifndef __EMSCRIPTEN__
    if (useFile)
        readFile();
#else
    useFile = false;
#endif
    // Options change this copy only, so remembered still holds what the file said.
    Remembered start = remembered;
    if (options.captions)
        start.captions = true;
    if (options.colourGiven) {
        start.coloured = options.coloured;
        // When the option turns the colouring off, the remembered colour stays in place rather
        // than being replaced by one that was not given.
        if (options.coloured)
            start.colour = options.colour;
    }
    show(start);
    shown = start;
    switchesSeen = optionSwitches;
}

void rememberSettings()
{
    // Nearly every frame ends here, so the comparison and the file write cost nothing until
    // something is switched.
    if (optionSwitches == switchesSeen)
        return;
    switchesSeen = optionSwitches;
    const Remembered now = shownNow();
    // With captions off in the file and --captions given, switching only the guided view finds
    // captions equal to what was shown, so the file still says off.
    if (now.captions != shown.captions)
        remembered.captions = now.captions;
    // A different colour counts only while the paper is coloured; with colouring off before and
    // after, it is ignored.
    if (now.coloured != shown.coloured ||
        (now.coloured &&
         (now.colour.r != shown.colour.r || now.colour.g != shown.colour.g || now.colour.b != shown.colour.b))) {
        remembered.coloured = now.coloured;
        remembered.colour = now.colour;
    }
    if (now.guided != shown.guided)
        remembered.guided = now.guided;
    // Later switches are compared with this state, so switching a setting back is noticed and
    // saved as well.
    shown = now;
#ifndef __EMSCRIPTEN__
    if (useFile)
        writeRemembered();
#endif
}

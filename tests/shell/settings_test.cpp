// The command line's options and the remembered settings: the file under
// XDG_CONFIG_HOME is honoured, beaten by an option, written whole only when
// a setting is switched, and left alone (with one line) when it cannot be
// used; a folder that cannot be written is said once.
#include "app/settings.h"
#include "lesson/learner_options.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class SettingsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        keep("XDG_CONFIG_HOME", savedConfig, hadConfig);
        keep("HOME", savedHome, hadHome);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // The tests that run after this one in the same process find the
    // switches off and the environment as it was.
    void TearDown() override
    {
        startSettings(noSettings());
        restore("XDG_CONFIG_HOME", savedConfig, hadConfig);
        restore("HOME", savedHome, hadHome);
    }

    static void keep(const char* name, std::string& value, bool& had)
    {
        const char* now = std::getenv(name);
        had = now != nullptr;
        value = had ? now : "";
    }

    static void restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string savedConfig, savedHome;
    bool hadConfig = false, hadHome = false;

    static StartOptions noSettings()
    {
        StartOptions options;
        options.noSettings = true;
        return options;
    }

    std::string file() const { return at("ambrel/settings.ini"); }

    void writeSettings(const std::string& text) const
    {
        std::filesystem::create_directories(folder / "ambrel");
        std::ofstream(file(), std::ios::binary) << text;
    }

    std::string readSettings() const
    {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The settings for a run with this command line; what it said.
    std::string start(const char* commandLine)
    {
        StartOptions options;
        std::string error;
        EXPECT_TRUE(readStartOptions(commandLine, options, error)) << error;
        testing::internal::CaptureStderr();
        startSettings(options);
        return testing::internal::GetCapturedStderr();
    }

    // The learner switches captions with C; what the write said.
    std::string switchCaptions()
    {
        captionsShown = !captionsShown;
        ++optionSwitches;
        testing::internal::CaptureStderr();
        rememberSettings();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SettingsTest, AFileIsHonouredAndAnOptionBeatsItForItsRun)
{
    writeSettings("# mine\ncaptions = on\n\npaper = green\nguided-view=on\n");
    EXPECT_EQ(start(""), "");
    EXPECT_TRUE(captionsShown);
    EXPECT_TRUE(paperTwoColoured);
    EXPECT_EQ(paperColour.g, 190);
    EXPECT_TRUE(guidedViewOn);

    EXPECT_EQ(start("--color none"), "");
    EXPECT_FALSE(paperTwoColoured);
    EXPECT_TRUE(captionsShown);

    EXPECT_EQ(start("--no-settings"), "");
    EXPECT_FALSE(captionsShown);
    EXPECT_FALSE(guidedViewOn);
}

TEST_F(SettingsTest, NothingIsWrittenUntilASettingIsSwitchedThenTheWholeFile)
{
    start("--captions");
    rememberSettings();
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing was switched";

    // Captions were on for this run by the option; the switch turns them off,
    // and that is what is remembered, with the rest as it was.
    EXPECT_EQ(switchCaptions(), "");
    EXPECT_EQ(readSettings(),
              "# Ambrel's settings, written by Ambrel when one is switched.\n"
              "captions = off\npaper = none\nguided-view = off\n");
    EXPECT_EQ(switchCaptions(), "");
    EXPECT_NE(readSettings().find("captions = on\n"), std::string::npos);
    EXPECT_EQ(entries(), std::set<std::string>{"ambrel"});
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "ambrel")) {
        EXPECT_EQ(entry.path().filename(), "settings.ini") << "no temporary file is left";
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // An option given for a run is not remembered by a switch of another.
    start("--color red");
    paperTwoColoured = false;
    guidedViewOn = true;
    ++optionSwitches;
    rememberSettings();
    EXPECT_NE(readSettings().find("paper = none\n"), std::string::npos) << readSettings();
    EXPECT_NE(readSettings().find("guided-view = on\n"), std::string::npos) << readSettings();
}

struct BadFile {
    std::string text;
    const char* said;
};

TEST_F(SettingsTest, AFileThatCannotBeParsedIsSaidOnceIgnoredAndLeftAlone)
{
    const BadFile cases[] = {
        {"captions = on\ncaptions = maybe\n", "line 2: captions is \"maybe\", not on or off"},
        {"paper = crimson\n", "line 1: paper is \"crimson\", not none, #RRGGBB"},
        {"volume = 11\n", "line 1: \"volume\" is not a setting"},
        {"captions\n", "line 1: \"captions\" is not NAME = VALUE"},
        {std::string("captions = on\n\0\0\x01", 17), "line 2: it is not a text of settings"},
    };
    for (const BadFile& c : cases) {
        writeSettings(c.text);
        const std::string before = readSettings();
        const std::string said = start("");
        EXPECT_EQ(said.rfind("ambrel: " + file() + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(captionsShown) << c.text;
        rememberSettings();
        EXPECT_EQ(readSettings(), before) << "not overwritten while nothing is switched";
    }
    // A switch writes a good file in its place.
    EXPECT_EQ(switchCaptions(), "");
    EXPECT_NE(readSettings().find("captions = on\n"), std::string::npos);
}

TEST_F(SettingsTest, AFolderThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn)
{
    // The config home is a file: no folder can be made in it.
    std::ofstream(at("home")) << "";
    setenv("XDG_CONFIG_HOME", at("home").c_str(), 1);
    EXPECT_EQ(start(""), "");
    const std::string said = switchCaptions();
    EXPECT_EQ(said.rfind("ambrel: cannot remember the settings (", 0), 0u) << said;
    EXPECT_NE(said.find(at("home")), std::string::npos) << said;
    EXPECT_TRUE(captionsShown);
    EXPECT_EQ(switchCaptions(), "") << "said once";
}

TEST_F(SettingsTest, WithoutXdgConfigHomeTheFolderIsUnderHome)
{
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", folder.c_str(), 1);
    std::string why;
    EXPECT_EQ(settingsFilePath(why), at(".config/ambrel/settings.ini"));
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(settingsFilePath(why), at(".config/ambrel/settings.ini")) << "a relative path is not used";
}

struct OptionCase {
    const char* commandLine;
    bool good;
    bool captions, colourGiven, coloured, noSettings;
    const char* error;
};

TEST(StartOptions, ReadFromTheCommandLine)
{
    const OptionCase cases[] = {
        {nullptr, true, false, false, false, false, ""},
        {"--captions", true, true, false, false, false, ""},
        {"--color red --no-settings", true, false, true, true, true, ""},
        {"--color=#102030 --captions", true, true, true, true, false, ""},
        {"--color none", true, false, true, false, false, ""},
        {"other words --captions", true, true, false, false, false, ""},
        {"--color crimson", false, false, false, false, false, "--color \"crimson\" is not a colour: give none, "},
        {"--captions --color", false, false, false, false, false, "--color needs a colour: "},
    };
    for (const OptionCase& c : cases) {
        StartOptions options;
        std::string error;
        EXPECT_EQ(readStartOptions(c.commandLine, options, error), c.good) << c.commandLine;
        if (!c.good) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(options.captions, c.captions) << c.commandLine;
        EXPECT_EQ(options.colourGiven, c.colourGiven) << c.commandLine;
        EXPECT_EQ(options.coloured, c.coloured) << c.commandLine;
        EXPECT_EQ(options.noSettings, c.noSettings) << c.commandLine;
    }
}

} // namespace

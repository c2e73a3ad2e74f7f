// The glyph lists when fontconfig's configuration has no usable match for
// the program's font: another font it knows is used instead, and with none
// at all one line on standard error says so and no list is made. Each case
// is a fontconfig configuration of its own, made in a temporary folder.
#include "platform/gl.h"
#include "platform/internal.h"
#include "tests/support/gl_context.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The fonts the fixtures are made of, as the Debian packages install them
// (fonts-liberation, fonts-dejavu-core), not as the system's fontconfig
// finds them: a fault in that is no fault of the code under test.
const char* const monoSource = "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf";
const char* const otherSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FontSetup {
    const char* name;
    bool monoFont;           // the folder holds a monospaced bold font, which "Courier New" is an alias of
    bool otherFont;          // and a proportional one
    bool breakMonoFont;      // the monospaced font's file is broken after fontconfig has listed it
    bool drawn;              // the glyph lists draw the glyphs (else they are made empty)
    const char* errorHas[2]; // what the one line on standard error names; no line when both are null
};

const FontSetup fontSetups[] = {
    {"MatchedFont", true, true, false, true, {nullptr, nullptr}},
    {"BrokenMatchFallsBack",
     true,
     true,
     true,
     true,
     {"/fonts/mono.ttf, but FreeType cannot open it", "/fonts/other.ttf instead"}},
    // fontconfig matches any font it has: no failure.
    {"OnlyAnotherFont", false, true, false, true, {nullptr, nullptr}},
    {"NoFontAtAll", false, false, false, false, {"knows no font", "text is not drawn"}},
    {"OnlyABrokenFont",
     true,
     false,
     true,
     false,
     {"/fonts/mono.ttf, but FreeType cannot open it", "text is not drawn"}},
};

class FontFallbackTest : public testing::TestWithParam<FontSetup> {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("FONTCONFIG_FILE");
        hadConfig = old != nullptr;
        if (hadConfig)
            oldConfig = old;
        ASSERT_TRUE(fs::exists(monoSource)) << "needs fonts-liberation";
        ASSERT_TRUE(fs::exists(otherSource)) << "needs fonts-dejavu-core";

        char folder[] = "/tmp/ambrel-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        fs::create_directory(root / "fonts");
        const FontSetup& setup = GetParam();
        if (setup.monoFont)
            fs::copy_file(monoSource, root / "fonts" / "mono.ttf");
        if (setup.otherFont)
            fs::copy_file(otherSource, root / "fonts" / "other.ttf");
        std::ofstream config(root / "fonts.conf");
        config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               << "  <dir>" << (root / "fonts").string() << "</dir>\n"
               << "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
               << "  <alias><family>Courier New</family><prefer><family>Liberation Mono</family></prefer></alias>\n"
               << "</fontconfig>\n";
        config.close();
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        ASSERT_TRUE(FcInitReinitialize());
        if (setup.breakMonoFont) {
            // Listed and cached as a good font; the file's contents go bad
            // without the folder changing, as a damaged file's would.
            std::fstream file(root / "fonts" / "mono.ttf", std::ios::in | std::ios::out | std::ios::binary);
            const std::string junk(4096, 'x');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
            file.close();
            ASSERT_TRUE(FcInitReinitialize());
        }
    }

    void TearDown() override
    {
        if (hadConfig)
            setenv("FONTCONFIG_FILE", oldConfig.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        FcInitReinitialize();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    bool hadConfig = false;
    std::string oldConfig;
    fs::path root;
};

// How far glyph list `list` moves the raster position.
float advanceOf(GLuint list)
{
    glRasterPos2f(-1.0f, 0.0f);
    GLfloat before[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    glCallList(list);
    GLfloat after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    return after[0] - before[0];
}

TEST_P(FontFallbackTest, TextIsDrawnWithAnyUsableFontElseOneLineSaysWhy)
{
    const FontSetup& setup = GetParam();
    OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    HDC__ dc = {nullptr, nullptr};
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH, "Courier New");
    HGDIOBJ previous = SelectObject(&dc, font);
    GLuint base = glGenLists(96);

    testing::internal::CaptureStderr();
    BOOL made = wglUseFontBitmapsA(&dc, 32, 96, base);
    std::string written = testing::internal::GetCapturedStderr();

    SelectObject(&dc, previous);
    DeleteObject(font);
    // The lists are made in every case: with no usable font they are
    // empty, and the program runs on without its text.
    EXPECT_EQ(made, TRUE);
    // A glyph moves the raster position on; a list left empty does not.
    if (setup.drawn) {
        EXPECT_GT(advanceOf(base + ('H' - 32)), 5.0f);
    } else {
        EXPECT_EQ(advanceOf(base + ('H' - 32)), 0.0f);
    }
    glDeleteLists(base, 96);

    if (setup.errorHas[0] == nullptr) {
        EXPECT_EQ(written, "");
        return;
    }
    EXPECT_EQ(written.rfind("ambrel: font \"Courier New\" bold: ", 0), 0u) << written;
    EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
    for (const char* part : setup.errorHas) {
        if (part != nullptr) {
            EXPECT_NE(written.find(part), std::string::npos) << part << " in " << written;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontFallbackTest, testing::ValuesIn(fontSetups),
                         [](const testing::TestParamInfo<FontSetup>& info) { return std::string(info.param.name); });

} // namespace

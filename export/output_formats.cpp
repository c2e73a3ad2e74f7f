/*
 * Holds the table of output formats and answers from it which format a path names and which file
 * names a verb can write.
 */
#include "export/output_formats.h"

#include "export/gif_output.h"

#include <cstring>
#include <strings.h>

namespace {

const OutputFormat outputFormats[] = {
    {".pdf", forSheet, nullptr, nullptr},       {".png", forStill | forFrames | forSheet, writePicturePng, nullptr},
    {".gif", forAnimation, nullptr, &gifCodec}, {".txt", forCaptions, nullptr, nullptr},
    {".md", forCaptions, nullptr, nullptr},
};

} // namespace

bool hasExtension(const std::string& path, const char* extension)
{
    const size_t n = std::strlen(extension);
    // The strict comparison refuses a bare ".gif", which has no name before the extension, and
    // keeps the subtraction from wrapping on shorter paths.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

const OutputFormat* outputFormatOf(const std::string& path)
{
    for (const OutputFormat& format : outputFormats) {
        // The pointer leads into the static table, so it stays valid and callers never free it.
        if (hasExtension(path, format.extension))
            return &format;
    }
    return nullptr;
}

std::string fileNamesFor(unsigned verb)
{
    std::vector<std::string> names;
    for (const OutputFormat& format : outputFormats) {
        if (format.verbs & verb)
            names.push_back(std::string("FILE") + format.extension);
    }
    std::string text;
    // One name stands alone, two give "FILE.pdf or FILE.png", and a third would put a comma after
    // the first.
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

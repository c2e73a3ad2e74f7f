// The one line that tells why a platform call failed. A file of its own, so
// that what uses only this (the off-screen GL of the lesson tests) links no
// window layer.
#include "platform/internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void platformError(const char* format, ...)
{
    // One write of the whole line, so that lines of two processes sharing
    // standard error never interleave.
    char line[1024] = "ambrel: ";
    const size_t prefix = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - prefix - 1, format, args);
    va_end(args);
    const size_t length = std::strlen(line);
    line[length] = '\n';
    std::fwrite(line, 1, length + 1, stderr);
    std::fflush(stderr);
}

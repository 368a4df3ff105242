/*
 * Formats a printf-style line in a 1024-byte stack buffer, cutting longer text, and hands it to
 * WriteLog.
 */
#include "workstation/cartlink/LinkLog.h"

#include <cstdarg>
#include <cstdio>

#include "workstation/core/ProgramLog.h"

void LinkLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    WriteLog(line);
}

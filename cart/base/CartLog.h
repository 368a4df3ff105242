// The cart's log: one line a message on the standard error stream, opened by
// "<function> ( <source file> + <line> ) ".
#pragma once

#include <cstdarg>

// Writes the prefix and the formatted text in one call, so lines of several
// threads do not interleave.
void CartLogWrite(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void CartLogWriteV(const char* function, const char* file, int line, const char* format, va_list args);

// The base name of a source path, as the log shows it.
constexpr const char* CartLogBaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/')
            base = p + 1;
    }
    return base;
}

#define CART_LOG(...) CartLogWrite(__func__, CartLogBaseName(__FILE__), __LINE__, __VA_ARGS__)

/*
 * Builds the prefix and the message in one string and hands it to stderr in a single fwrite; the
 * variadic form only forwards to the va_list form.
 */
#include "cart/base/CartLog.h"

#include <cstdio>
#include <string>

void CartLogWriteV(const char* function, const char* file, int line, const char* format, va_list args)
{
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "%s ( %s + %d ) ", function, file, line);
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the real
    // formatting below.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(prefix);
    if (length > 0) {
        std::string body(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(body.data(), body.size(), format, args);
        body.resize(static_cast<size_t>(length));
        text += body;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void CartLogWrite(const char* function, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CartLogWriteV(function, file, line, format, args);
    va_end(args);
}

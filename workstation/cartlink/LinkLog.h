#pragma once
// The cart link's lines in the program log. The link formats its own lines;
// where they go is set once by the program (the program log) and by tests.

#include <functional>
#include <string>

// Appends one formatted line to the log; never fails towards the caller.
void LinkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Routes the link's lines; an empty sink drops them.
void SetLinkLogSink(std::function<void(const std::string&)> sink);

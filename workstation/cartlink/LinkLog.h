#pragma once
// The cart link's lines in the program log.

// Formats one line and appends it to the program log (WriteLog); never fails
// towards the caller.
void LinkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The cart's log line: "<function> ( <file> + <line> ) <text>" on the
// error stream.
#pragma once

#include <cstdio>

#define CART_GUI_LOG(...)                                                                                              \
    do {                                                                                                               \
        std::fprintf(stderr, "%s ( %s + %d ) ", __func__, __FILE__, __LINE__);                                         \
        std::fprintf(stderr, __VA_ARGS__);                                                                             \
    } while (0)

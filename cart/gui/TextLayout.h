// UTF-8 decoding, character widths and line breaking for text drawing and
// the edit controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Decodes the character at text[pos] and moves pos past it. A byte that
// does not start a valid sequence yields U+FFFD and moves one byte.
uint32_t DecodeUtf8(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, uint32_t cp);
// Results: the length in bytes of the character starting at pos (>= 1).
size_t Utf8CharLength(std::string_view text, size_t pos);
// Results: the start of the character before pos (0 at the start).
size_t Utf8PrevChar(std::string_view text, size_t pos);

// Results: pos moved back to the start of the character it falls in.
size_t Utf8CharStart(std::string_view text, size_t pos);
// Copies text into out (size bytes), at most size - 1 bytes and never part
// of a character, and terminates it. Results: the bytes copied.
size_t CopyTextOut(std::string_view text, char* out, size_t size);

// East Asian wide and full-width characters take two character cells.
bool IsWideChar(uint32_t cp);

// Splits text into lines no wider than maxWidth (when wrap is set), at
// spaces or around wide characters, and always at '\n' ("\r\n" too). A
// word longer than a line is cut between characters. Each line is a view
// into text without its line break.
std::vector<std::string_view> BreakLines(std::string_view text, int maxWidth, bool wrap,
                                         const std::function<int(std::string_view)>& measure);

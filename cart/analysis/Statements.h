#pragma once

// The pieces around the interpretation rules: QRS morphology names, the
// rhythm flags of the beat analysis and the statement texts of the
// conclusion files (entries "str<index>=" text ";").

#include "cart/analysis/InterpretationRules.h"

#include <string>

inline constexpr int kTextSlotCount = 18;
inline constexpr int kTextSlotBytes = 128;
using TextSlots = char[kTextSlotCount][kTextSlotBytes];

// The largest conclusion file read; real ones hold a few kilobytes.
inline constexpr size_t kConclusionFileLimit = size_t {1} << 20;

// Names such as "qRS" or "RSR'" from each lead's Q, R, S, R', S'.
void GetQrsMorphology(const EcgLeadMeasure* lead, MorphologyNames names);

// Rhythm flags from g_bIrregularRR, statement 11 and g_nRhythmCode.
void SetResultFlags(const int32_t* statementFlags, int32_t* rhythmFlags);

// Texts of the set statements 11-199 in index order (0-10 are steps of
// the rules), stored from slot 15 downward while the slot number is
// above 2; statements 114-125 merge into one line with
// statement 126 when more than two are set. A missing file falls back to
// "conclusion.en" in the same folder (path is then changed). Results: the
// next free slot (15 when nothing was stored); 0 when no file is found.
int LoadConclusionTexts(std::string& path, const int32_t* statementFlags, TextSlots slots);

// Texts of the set flags 0-199 from path, from firstSlot downward.
// Results: the next free slot; 0 when the file is missing.
int GetConclusionTexts(const std::string& path, const int32_t* flags, TextSlots slots, int firstSlot);

// Copies text into a slot of `size` bytes, cut at a UTF-8 character
// boundary so that no character is split.
void CopyTextToSlot(char* slot, size_t size, const std::string& text);

// The longest prefix of text of at most maxBytes that ends on a UTF-8
// character boundary.
std::string CutAtCharacter(const std::string& text, size_t maxBytes);

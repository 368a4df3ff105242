#pragma once

// Lead-off and overload words of a recording (LostW/LostF.kdx and
// OverW/OverF.kdx: one little-endian 16-bit word per frame) turned into one
// flag per lead, and the conversion of a downloaded lead-off file from the
// cart's bit layout into the workstation's.
//
// Rules for the lead-off files:
// 1. A lead-off file holds words of one layout. Which one is recorded beside
//    it in "<file>.layout", one line "<layout> <bytes> <hash>" ("workstation"
//    or "cart") naming the contents it was written for; it counts only while
//    the file still has exactly those contents. Without a valid record the
//    caller's fallback decides (the layout of the connected cart's model).
// 2. Converting a file already in the workstation layout changes nothing,
//    so converting twice gives the same file.
// 3. The record is written before the converted words replace the file, and
//    both are replaced atomically: a crash between the two leaves the
//    old words with a record that no longer matches them, which reads as
//    "not converted" and is converted again.

#include <array>
#include <cstdint>
#include <string>

inline constexpr int kLeadFlagCount = 18;
using LeadFlags = std::array<int32_t, kLeadFlagCount>; // 1 lead off (or overloaded), 0 good

enum class LeadOffLayout {
    Cart,        // RA, LA, LL in bits 0..2, chest electrodes in bits 3..14
    Workstation, // RA, LA in bits 0, 1; V1..V6 in 2..7; LL 8; all off 9; leads 12..17 in 10..15
};

// The model name of the cart family whose recordings carry the cart layout.
inline constexpr const char* kCartLayoutModel = "TAVROX";

// Results: the layout of words recorded by a cart of this model.
LeadOffLayout LeadOffLayoutForModel(const std::string& deviceModel);

// Results: 12, 15 or 18 for a sample-fashion code whose first digit is 1, 2
// or 3; 0 otherwise (Frank only, empty, not a digit).
int LeadCountFromSampleFasion(const std::string& sampleFasion);

// Fills `flags` from a lead-off word in `layout`; leadCount is the case's
// Wilson lead count (LeadCountFromSampleFasion), used by the "every
// electrode off" rule of the cart layout.
void MapLeadOffWord(uint16_t word, LeadOffLayout layout, int leadCount, LeadFlags& flags);

// Fills `flags` from an overload word.
void MapLeadOffBits(uint16_t word, LeadFlags& flags);

// Results: one cart-layout word rebuilt in the workstation layout (0 stays 0).
uint16_t ConvertLeadOffWord(uint16_t cartWord, int leadCount);

// Results: the layout of the lead-off file `path` whose contents are
// `bytes`: the recorded one when its layout record matches them (rule 1),
// otherwise `fallback`.
LeadOffLayout DetectLeadOffLayout(const std::string& path, const std::string& bytes, LeadOffLayout fallback);

// Records the layout of a finished lead-off file (a recording part writes it
// when the part ends). Results: true when recorded; false when the file
// cannot be read or the record not written.
bool RecordLeadOffLayout(const std::string& path, LeadOffLayout layout);

// Converts a lead-off file of a downloaded case from the cart layout into the
// workstation layout in place (rules 2 and 3); an odd last byte is kept.
// Results: 1 when the file now holds the workstation layout (also when it
// already did, or is empty); 0 when it is missing or cannot be read or
// replaced (the file is then as it was).
int ReadLeadOffFile(const std::string& path, const std::string& sampleFasion);

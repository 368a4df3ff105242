// pacecls.kdx: the pacing class of every beat of a case, kept beside the
// beat records instead of in their kind, which stays the analysis engine's
// (and the review's) for HRT, the review and every later run.
//
// Layout, little-endian int32 words:
//    0 file length              4 20 (header size)
//    8 beat count N            12 lead whose reference positions follow
//   16 pacemaker pulses the classification found
//   20 N entries of 8 bytes: the beat's reference sample in that lead (the
//      BeatLeadItem position of qrs.kdx), its pacing class (0 none, 9 .. 16)
//
// Rules:
// 1. The file is replaced whole (platform/AtomicFile.h).
// 2. It is valid when word 0 equals its size and the header describes N
//    entries of 8 bytes.
// 3. An entry belongs to the beat record of the same index only while that
//    record's reference sample in the lead is the entry's: a re-analysis or
//    a beat edit that moves the beats makes the classes stale, never wrong.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>
#include <vector>

struct PacingClassEntry {
    int32_t reference = 0; // sample index in the analysis copy
    int32_t cls = 0;       // 0 or PacingClass::kFirst .. kFirst + 7
};

struct PacingClassFile {
    static constexpr size_t kHeaderSize = 20;
    static constexpr size_t kEntrySize = 8;

    int32_t lead = 0;
    int32_t pulses = 0;
    std::vector<PacingClassEntry> entries;
};

// Results: the file's bytes.
std::string EncodePacingClassFile(const PacingClassFile& file);
// Results: true when the file is in place; false (error, when given, names
// the file and why) with the old file kept.
bool WritePacingClassFile(const std::string& path, const PacingClassFile& file, std::string* error = nullptr);
// Results: true when the file exists and is valid (rule 2); false for a
// missing, cut or foreign file (file unchanged).
bool ReadPacingClassFile(const std::string& path, PacingClassFile& file);

// The reference samples of every whole record of a beat file in one lead
// (0 .. 17), read in blocks. Results: true when the file could be read (a
// missing or empty file gives no records); false on a read error.
bool ReadBeatReferences(const std::string& beatPath, int lead, std::vector<int32_t>& references);

// The pacing class of every record of the case's qrs.kdx, from pacecls.kdx:
// classes[i] is record i's class, 0 where the file has none for it.
// Results: true when pacecls.kdx is valid and holds exactly one entry per
// record, each with the record's reference (the classes are current);
// false otherwise, classes then holding what still matches. pulses, when
// given, receives the file's pulse count.
bool ReadPacingClasses(const CasePaths& paths, std::vector<int>& classes, int* pulses = nullptr);

#pragma once

// Beat editing of the wave view: relabel, insert or delete one record of the
// beat-record file, then refresh the case summary.
//
// Rules:
// 1. The file is read whole, changed in memory and replaced through a
//    temporary file; a failed write leaves it as it was.
// 2. Every record written is a complete record: an insert at index 0 takes
//    the RR of 1000 ms and 100 %, a delete of the last beat fixes no
//    following beat.
// 3. Insert and delete carry the RR of the neighbours along.

#include "workstation/core/CaseMemberFiles.h"

class CCaseFileSet;

#include <cstdint>
#include <string>

enum class BeatEdit : char { Relabel = 'M', Insert = 'I', Delete = 'D' };

// index: the record to relabel or delete, or where the new record goes
// (0 ... count); sample: the new beat's sample position (Insert only).
// Results: true when the file was rewritten.
bool EditBeatFile(const std::string& beatPath, const std::string& samplePath, int leadCount, BeatEdit op, int index,
                  int kind, int sample);

// Kinds of the edit keys U N V S L M R D O, by the key's position.
int BeatKindForKey(char key);

// The case summary after the beats of a lead system changed (the module
// results follow through CModuleRefresh). Results: the beat count of the
// new summary, -1 when it could not be written.
int RefreshCaseSummary(const CasePaths& paths, int leadCount);

// The conclusion after the beats changed: its first line, the beat counts
// the analysis wrote (it starts with the text of IDS_TXT_001), is counted
// again from the beat-record file. A conclusion whose first line is not
// such a sentence (the physician rewrote it) or a file that cannot be read
// leaves the text as it is.
// The beat file is read from `files`, the state of the case the review
// shows.
std::string RecountConclusion(const std::string& conclusion, const CCaseFileSet& files, const std::string& beatPath);

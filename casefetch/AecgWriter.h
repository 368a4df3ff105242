#pragma once
// The HL7 annotated-ECG document the library writes for a downloaded case:
// twelve rhythm sequences in microvolts at 1000 Hz, the subject, the
// acquisition interval and the case information elements with the
// integrity code ("uniquecode") under "caseinformation".
//
// Rules of the writer:
// 1. The code is computed from the document built in memory, by the
//    workstation's routine, and written with it: the file is written once.
// 2. A stop is asked between steps of bounded work (a block of a lead's
//    samples, an element printed, a block of the file synced), so a
//    30-minute case is cut short within a fraction of a second; a write cut
//    short leaves no file.

#include <cstdint>
#include <functional>
#include <string>

#include "casefetch/CaseRecord.h"

namespace casefetch {

// Asked between the writer's steps; true cuts the write short.
using StopCheck = std::function<bool()>;

// Results: true when the signed document was saved; false, with no file at
// aecgPath, when it could not be or `stopped` said so; `why`, when given,
// then says what in the case allowed no integrity code (a time that gives
// no 14 digits). The sample file holds 12 leads at 1000 Hz with mid-scale
// 2048, 2.5 uV per unit.
bool WriteAecgFile(const std::string& aecgPath, const std::string& samplePath, const CaseRecord& record,
                   const StopCheck& stopped = {}, std::string* why = nullptr);
// Results: floor(samples per lead x rate x 0.001 + 0.5); 0 for an empty
// path, leads outside 1..12 or rate 0.
int64_t RecordDurationMs(const std::string& path, int leads, int rate_Hz);
// "YYYYMMDDhhmmss.mmm" plus ms, carried through every field.
std::string AddMilliseconds(const std::string& time, int64_t ms);
// Computes the integrity code of the saved document and stores it as the
// only "uniquecode" under "caseinformation" (aecg/AecgIntegrity.h, the
// check time's second from effectiveTime/low). Results: true when stored
// and read back; false with `why`, the file then as it was.
bool StampAecgCode(const std::string& path, std::string* why = nullptr);
// Results: true with the code text when the document allows one; false
// with `why`.
bool ComputeAecgCode(const std::string& path, std::string& code, std::string* why = nullptr);

} // namespace casefetch

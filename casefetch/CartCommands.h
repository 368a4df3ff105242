#pragma once
// The library's commands to the cart. The library always speaks first; the
// cart echoes the command byte, then answers in packed blocks, and the
// library acknowledges each field or data block with 0x8F.
//
// Rules of the conversation:
// 1. Case numbers travel as two 7-bit bytes, high first (at most 16383).
// 2. A file's size travels in four bytes: 27 size bits and, in bit 0x40 of
//    the first, the zlib flag. A size above kMaxFileBytes is refused before
//    any block is read, so a damaged header cannot make us write for ever.
// 3. Every byte of an answer after the echo is a data byte (cartproto): a
//    count, field number, length or size byte with bit 7 set is refused,
//    never taken with the bit dropped.
// 4. Blocks are 140 data bytes (the last one shorter); their lengths follow
//    from the size alone.
// 5. The cart sends nothing of a file before the block before is
//    acknowledged, and nothing after the last file: a byte that comes where
//    none is owed means a header that declared less than the cart sends,
//    and the transfer is refused. A transfer refused part way is abandoned
//    (0x9D) and what the cart still sends dropped, so the next command meets
//    its own answer.
// 6. The cart deletes a case when its 0x8D comes: that exchange, once
//    begun, runs on after a stop for a while (CStopGrace), so whether the
//    case went is known.

#include <cstdint>
#include <functional>
#include <string>

#include "casefetch/CartPort.h"
#include "casefetch/CaseRecord.h"

namespace casefetch {

constexpr uint8_t kCmdLink = 0x80;
constexpr uint8_t kCmdVersion = 0x82;
constexpr uint8_t kCmdIdentity = 0x83;
constexpr uint8_t kCmdCaseCount = 0x86;
constexpr uint8_t kCmdCaseInfo = 0x87;
constexpr uint8_t kCmdCaseData = 0x88;
constexpr uint8_t kCmdMarkDelete = 0x8A;
constexpr uint8_t kCmdDelete = 0x8B;
constexpr uint8_t kCmdDeleted = 0x8C;
constexpr uint8_t kCmdDeleteEnd = 0x8D;
constexpr uint8_t kBlockAck = 0x8F;
constexpr int kBlockBytes = 140;
constexpr int64_t kMaxFileBytes = int64_t(1) << 25;

// Progress of a data transfer, 0..100.
using ProgressProc = std::function<void(int percent)>;

bool CmdLink(CCartPort& port);
bool CmdVersion(CCartPort& port, int attempts, std::string& text);
bool CmdIdentity(CCartPort& port, std::string& name);
bool CmdCaseCount(CCartPort& port, int& count);
// Results: 0, or 1 no port, 2 no echo, 3 no field count, 4 more than 22
// fields, 5-8 a field's number, length, block or acknowledgement failed.
int CmdCaseInfo(CCartPort& port, int index, CaseRecord& record, std::string& logLine);
// Results: true when a CmdCaseInfo that failed with `error` met a cart that
// answers (its echo came): a record it could not read, not a cart gone
// quiet.
inline bool CaseInfoAnswered(int error)
{
    return error > 2;
}
// Results: 0, or 1 no port or folder, 2 folder not made, 3 bad selector, 4 no
// echo, 5 bad size header (a file of no whole frames, or fewer bytes than
// the cart sends, rule 5), 6 short block, 8 acknowledgement failed, 9-11
// the processing's errors, 12 a file error. `why`, when given, gets a line
// for the log when a file was refused for its size.
int CmdCaseData(CCartPort& port, const std::string& selector, const std::string& workFolder, int index, int option,
                const ProgressProc& progress, std::string* why = nullptr);
// Results: true when the cart confirmed the delete (rule 6).
bool CmdDeleteCase(CCartPort& port, int index);

} // namespace casefetch

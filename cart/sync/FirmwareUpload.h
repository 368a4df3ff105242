// Firmware upload into the acquisition board over its serial line: the
// board's YMODEM-1K variant (blocks from cartproto/YmodemBlocks.h): a header
// with the path and size, 1024-byte data blocks padded with zeros, two EOTs,
// a closing block of zeros, then the board's status (0xD1 and a code).
//
// Rules:
// 1. A file that cannot be opened is refused before anything is sent.
// 2. Only the board's 'C' starts the upload; anything else ends it as an
//    error, never as a success.
// 3. A NAK is answered by sending the last block (or EOT) again, a bounded
//    number of times; a CAN ends the upload as cancelled.
// 4. Every wait for a byte has a time limit; three in a row without a byte,
//    or a failed read, end the upload as an error.
#pragma once

#include <string>

#include "cartproto/ByteStream.h"

namespace cartsync {

// Results of an upload below 0 (0 and above: the board's status byte, or
// the value of an unexpected byte).
enum FirmwareUploadError {
    kUploadTimeout = -1,   // three waits in a row without a byte
    kUploadNoFile = -2,    // the file cannot be opened or read
    kUploadNotReady = -3,  // the board's first byte was not 'C'
    kUploadLineError = -4, // a read or write on the line failed
    kUploadCancelled = -5, // the board sent CAN
    kUploadRefused = -6,   // too many NAKs for one block
    kUploadBadPath = -7,   // the path and size do not fit the header
    kUploadNoStatus = -8,  // the closing block was taken, no status came
};

// Sends the file at path (its name in the header as given) to a board that
// waits in its loader on the line. byteWaitMs: the limit of each wait;
// headerRequestWaitMs: how long, after the first EOT was taken, a standard
// YMODEM receiver may take to ask for the next header before the board's
// second EOT goes out (the board itself never asks).
// Results: the board's status (0 success) or an error above.
int SendFirmwareFile(cartproto::IByteStream& line, const std::string& path, int byteWaitMs = 3000,
                     int headerRequestWaitMs = 1000);

} // namespace cartsync

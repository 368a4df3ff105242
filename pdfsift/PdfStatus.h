#pragma once
// How an operation of the library ended; each exported function turns it
// into its own result numbers.

namespace pdfsift {

enum class PdfStatus {
    Ok,
    InputUnreadable, // the input file cannot be opened or read
    Refused,         // an argument the output cannot carry
    Damaged,         // the input's data is broken
    Failed,          // the output cannot be written, or another failure
    DiskFull,        // the output failed because the disk is full
};

} // namespace pdfsift

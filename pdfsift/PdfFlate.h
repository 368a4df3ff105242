#pragma once
// Flate (zlib, RFC 1950) work of the library: the PDF FlateDecode filter.
// Rules:
// 1. Compression uses zlib's default level, window and memory settings.
// 2. Work buffers are 8192 bytes.
// 3. Decompressed data in memory stays below kMaxInflatedBytes; a stream
//    that would grow past it counts as out of memory, so a small hostile
//    stream cannot exhaust memory.
// 4. A stream that does not reach its proper end is damaged, and is
//    reported so; what came before the damage is kept.
// 5. A stream decompressed to a file stops once its output would pass
//    kMaxInflatedBytes, or kMaxInflateRatio times the compressed bytes read
//    so far beyond the first kRatioFreeBytes; it is refused with the
//    out-of-memory result and no output file is left, so a small hostile
//    stream cannot fill the disk.

#include "pdfsift/PdfBytes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pdfsift {

inline constexpr size_t kFlateChunkBytes = 8192;
inline constexpr size_t kMaxInflatedBytes = size_t {256} * 1024 * 1024;
inline constexpr size_t kMaxInflateRatio = 100;
inline constexpr size_t kRatioFreeBytes = size_t {1024} * 1024;

// Decompresses the zlib stream data[0, length) onto the end of out.
// Results: 0 (Z_OK) when the stream ended properly; -3 (Z_DATA_ERROR) when
// it is damaged, cut short, empty or needs a preset dictionary; -4
// (Z_MEM_ERROR) when memory ran out or out would pass limitBytes; zlib's
// error when it cannot start.
int InflateBuffer(const unsigned char* data, int length, std::vector<unsigned char>& out,
                  size_t limitBytes = kMaxInflatedBytes);

// UnZipPdfStream with its output limited to limitBytes (rule 5 otherwise
// as it stands); results as UnZipPdfStream gives them.
int UnZipPdfStreamWithin(const std::string& inPath, const std::string& outPath, size_t limitBytes);

// Compresses in into a complete zlib stream in out (replacing its bytes).
// Results: true; false when zlib fails (out of memory).
bool DeflateBuffer(Bytes in, std::vector<unsigned char>& out);

} // namespace pdfsift

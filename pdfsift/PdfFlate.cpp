/*
 * Compresses and decompresses zlib streams, either between memory buffers or from file to file, in
 * chunks of kFlateChunkBytes. The file versions open input and output as a pair, run zlib over
 * each block read, and make the output final with Commit only at the end, so a return before that
 * leaves the target alone. A PdfStatus tells how the file work went, while damage carries zlib's
 * verdict on the data; ResultOf merges both into the exported result numbers.
 */
#include "pdfsift/PdfFlate.h"

#include "pdfsift/CPdfInputFile.h"
#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfStatus.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace pdfsift {

int InflateBuffer(const unsigned char* data, int length, std::vector<unsigned char>& out, size_t limitBytes)
{
    // A negative length must stop here, because the cast to uInt below would turn it into a huge
    // input size.
    if (data == nullptr || length <= 0) {
        return Z_DATA_ERROR;
    }
    z_stream stream {};
    const int init = inflateInit(&stream);
    if (init != Z_OK) {
        return init;
    }
    // zlib's input pointer is not const by default, but inflate only reads through it. All input
    // is handed over at once, so the loop below only has to empty the output buffer.
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(length);
    unsigned char buffer[kFlateChunkBytes];
    int result = Z_DATA_ERROR;
    for (;;) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        const int ret = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof buffer - stream.avail_out;
        // Counts what out held before the call too, and is tested before the insert, so out never
        // grows past limitBytes.
        if (out.size() + produced > limitBytes) {
            result = Z_MEM_ERROR;
            break;
        }
        // Appended before ret is judged, so a damaged stream still leaves its decoded beginning in
        // out.
        out.insert(out.end(), buffer, buffer + produced);
        if (ret == Z_STREAM_END) {
            result = Z_OK;
            break;
        }
        if (ret == Z_MEM_ERROR) {
            result = Z_MEM_ERROR;
            break;
        }
        if (ret != Z_OK) {
            // Z_NEED_DICT, Z_DATA_ERROR, or Z_BUF_ERROR: the input ran out
            // before the end of the stream.
            result = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}

bool DeflateBuffer(Bytes in, std::vector<unsigned char>& out)
{
    out.clear();
    z_stream stream {};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    // deflateBound gives the worst-case size for this input, so the inserts below should not need
    // to reallocate.
    out.reserve(deflateBound(&stream, static_cast<uLong>(in.size())));
    unsigned char buffer[kFlateChunkBytes];
    size_t offset = 0;
    int ret = Z_OK;
    do {
        const size_t slice = std::min(in.size() - offset, kFlateChunkBytes);
        stream.next_in = const_cast<unsigned char*>(in.data() + offset);
        stream.avail_in = static_cast<uInt>(slice);
        offset += slice;
        // The last slice carries Z_FINISH. Empty input gets it on the first pass and still becomes
        // a complete zlib stream.
        const int flush = offset == in.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            ret = deflate(&stream, flush);
            if (ret == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return false;
            }
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (ret != Z_STREAM_END);
    deflateEnd(&stream);
    return true;
}

namespace {

// Results as ZipPdfStream and UnZipPdfStream give them.
int ResultOf(PdfStatus status, int damage)
{
    // Ok hands damage through, which is how -3 and -4 reach the caller of an otherwise successful
    // run. Refused, Damaged and Failed all become 1.
    switch (status) {
    case PdfStatus::Ok:
        return damage;
    case PdfStatus::InputUnreadable:
        return -1;
    case PdfStatus::DiskFull:
        return 2;
    default:
        return 1;
    }
}

PdfStatus ZipFile(const std::string& inPath, const std::string& outPath)
{
    CPdfInputFile input;
    CPdfOutputFile out;
    if (const PdfStatus opened = CPdfInputFile::OpenPair(inPath, input, outPath, out); opened != PdfStatus::Ok) {
        return opened;
    }
    FILE* in = input.Stream();
    z_stream stream {};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        return PdfStatus::Failed;
    }
    unsigned char buffer[kFlateChunkBytes];
    unsigned char output[kFlateChunkBytes];
    PdfStatus status = PdfStatus::Ok;
    int flush = Z_NO_FLUSH;
    do {
        // A short read is the end of the file (or a read error, checked
        // below); it is compressed with the finish mode, also when empty.
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (std::ferror(in)) {
            status = PdfStatus::InputUnreadable;
            break;
        }
        // A file of exactly 8192 bytes fills the first read, so a second read of 0 bytes is what
        // finishes the stream.
        flush = got < sizeof buffer ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = buffer;
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                status = PdfStatus::Failed;
                break;
            }
            out.Write(output, sizeof output - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (status == PdfStatus::Ok && flush != Z_FINISH);
    // Runs before the status test so that zlib's memory is released on the failure path as well.
    deflateEnd(&stream);
    if (status != PdfStatus::Ok) {
        return status;
    }
    return out.Commit() ? PdfStatus::Ok : out.Status();
}

// True when produced bytes of output, from consumed bytes of input, break
// rule 5.
bool PastInflateLimits(uint64_t produced, uint64_t consumed, size_t limitBytes)
{
    // The ratio counts only after the first MiB of output. For example, 5242880 bytes produced
    // give 52428 after the division: refused if 40000 bytes were consumed, accepted if 60000 were.
    // Dividing produced instead of multiplying consumed avoids any overflow.
    return produced > limitBytes || (produced > kRatioFreeBytes && produced / kMaxInflateRatio > consumed);
}

PdfStatus UnZipFile(const std::string& inPath, const std::string& outPath, size_t limitBytes, int& damage)
{
    damage = Z_OK;
    CPdfInputFile input;
    CPdfOutputFile out;
    if (const PdfStatus opened = CPdfInputFile::OpenPair(inPath, input, outPath, out); opened != PdfStatus::Ok) {
        return opened;
    }
    FILE* in = input.Stream();
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        return PdfStatus::Failed;
    }
    unsigned char buffer[kFlateChunkBytes];
    unsigned char output[kFlateChunkBytes];
    PdfStatus status = PdfStatus::Ok;
    // Still Z_OK after an empty file; since no stream end was seen, that is reported as
    // Z_DATA_ERROR below.
    int ret = Z_OK;
    uint64_t produced = 0;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (std::ferror(in)) {
            status = PdfStatus::InputUnreadable;
            break;
        }
        if (got == 0) {
            break;
        }
        stream.next_in = buffer;
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            ret = inflate(&stream, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                break;
            }
            const size_t length = sizeof output - stream.avail_out;
            produced += length;
            // Checked before the write, so the block that breaks a limit never reaches the output.
            // total_in is what zlib has really consumed, not what was read from the file.
            if (PastInflateLimits(produced, stream.total_in, limitBytes)) {
                ret = Z_MEM_ERROR;
                break;
            }
            out.Write(output, length);
        } while (stream.avail_out == 0 && ret != Z_STREAM_END);
        // Z_BUF_ERROR only means that no progress was possible, as when the last call filled the
        // output exactly and no input was left; the next read carries on. Z_STREAM_END leaves the
        // loop here too, so bytes after the stream are ignored.
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            break;
        }
    }
    inflateEnd(&stream);
    if (status != PdfStatus::Ok) {
        return status;
    }
    if (ret == Z_MEM_ERROR) {
        // Nothing is committed: the output is dropped and the target stays
        // as it was.
        damage = Z_MEM_ERROR;
        return PdfStatus::Ok;
    }
    // What came before the damage is kept; the damage is still reported.
    damage = ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
    return out.Commit() ? PdfStatus::Ok : out.Status();
}

} // namespace

int UnZipPdfStreamWithin(const std::string& inPath, const std::string& outPath, size_t limitBytes)
{
    // Kept apart from the status because a damaged stream can still be written out: the status is
    // then Ok and damage is -3.
    int damage = 0;
    const PdfStatus status = UnZipFile(inPath, outPath, limitBytes, damage);
    return ResultOf(status, damage);
}

} // namespace pdfsift

int ZipPdfStream(std::string inPath, std::string outPath)
{
    try {
        return pdfsift::ResultOf(pdfsift::ZipFile(inPath, outPath), 0);
    } catch (...) {
        return 1;
    }
}

int UnZipPdfStream(std::string inPath, std::string outPath)
{
    try {
        return pdfsift::UnZipPdfStreamWithin(inPath, outPath, pdfsift::kMaxInflatedBytes);
    } catch (...) {
        return 1;
    }
}

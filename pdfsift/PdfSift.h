#pragma once
// Public interface of the PDF library. It reads PDF files that carry one
// classic cross-reference table (and refuses others), keeps their indirect
// objects in a simple model, writes the model back as a new file,
// compresses and decompresses Flate stream files, edits the text fields of
// report pages and reads the lead traces out of an ECG report.
//
// Texts are UTF-8 std::string passed by value; the host and the library are
// built with the same compiler and C++ run time and share one heap, so the
// model and the trace collection may be created on one side and filled or
// freed on the other. No exception leaves the library: every function
// reports failure by its result.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define PDFSIFT_API __attribute__((visibility("default")))

// A file mapped into memory, read-only and private.
struct PDF_FILE_MAP {
    int file = -1;        // open descriptor; -1 when none
    char* view = nullptr; // the mapped bytes; null when nothing is mapped
    uint32_t size = 0;    // file size in bytes
};

// One cross-reference line as three texts: offset (characters 0 to 9),
// generation (11 to 15) and type (17 on, trimmed: "n" in use, "f" free).
struct XREF_ENTRY {
    std::string offset;
    std::string generation;
    std::string type;
};

// One indirect object. Its text is a view into the data ParsePdf read, and
// the dictionary and the stream data are ranges of that view, so a parsed
// file is held in memory once, by whoever holds the data; a stream replaced
// by SetStreamData owns its new bytes.
struct PDF_OBJECT {
    int32_t number = 0; // index of its cross-reference entry
    int32_t generation = 0;
    int32_t offset = 0;      // in the source file; SavePdf sets the new one
    int32_t dictStart = 0;   // file offset of its first "<<"
    int32_t dictEnd = 0;     // file offset just after the closing ">>"
    int32_t streamStart = 0; // first byte of stream data; 0 without stream
    int32_t streamEnd = 0;   // offset of "endstream"; 0 without stream

    // The whole object text, from its offset to the end of its "endobj".
    std::span<const unsigned char> objectBytes;

    // Ranges inside objectBytes, set by the parser.
    size_t dictPos = 0;
    size_t dictLength = 0;
    size_t dataPos = 0;
    size_t dataLength = 0;
    bool streamReplaced = false;
    std::vector<unsigned char> replacedStream;

    bool HasStream() const { return streamStart != 0 && streamEnd != 0; }

    // The dictionary text, from its "<<" to just after its ">>".
    std::string_view DictText() const
    {
        return {reinterpret_cast<const char*>(objectBytes.data()) + dictPos, dictLength};
    }

    // The stream data: as parsed (with the line end before "endstream"), or
    // the bytes given to SetStreamData.
    std::span<const unsigned char> StreamData() const
    {
        if (streamReplaced) {
            return replacedStream;
        }
        return {objectBytes.data() + dataPos, dataLength};
    }

    void SetStreamData(std::vector<unsigned char> data)
    {
        replacedStream = std::move(data);
        streamReplaced = true;
    }
};

// A parsed file. It owns everything in it but the objects' text, which
// stays in the data it was parsed from.
struct PDF_FILE {
    std::vector<unsigned char> header; // the first 15 bytes of the file
    std::vector<PDF_OBJECT> objects;   // in cross-reference order
    std::vector<XREF_ENTRY> xref;      // in table order
    std::string tail;                  // from "xref" to the end of the file
    int32_t xrefOffset = 0;            // set by SavePdf
};

// Results of a report edit; opaque, never read by the library (pass null).
struct ECG_RESULT;

// One drawn trace: (y, x) pairs in content units, each cut to 16 bits.
using PdfTrace = std::vector<std::pair<int32_t, int32_t>>;

extern "C" {

// Maps an existing file read-only. Never creates a file.
// Results: the mapped view; null when the file cannot be opened, is not a
// regular file, is empty or larger than 2 GiB, or cannot be mapped (what was
// opened stays in map for DestroyPdfBuf).
PDFSIFT_API char* CreatePdfBuf(const char* path, PDF_FILE_MAP* map);

// Releases what CreatePdfBuf made and zeroes the map. Result: always 0.
PDFSIFT_API unsigned DestroyPdfBuf(PDF_FILE_MAP* map);

// Parses data into pdf, replacing what it held. The objects' text is not
// copied: data must stay mapped and unchanged for as long as pdf is used (the
// calling order is CreatePdfBuf, ParsePdf, work on pdf, SavePdf, ClearPdf,
// DestroyPdfBuf). Objects are found through
// the one classic cross-reference table that startxref names, subsection by
// subsection; an in-use entry at offset 0 is read as a missing object.
// Results: 0 parsed; 1 too short, no classic cross-reference table at the
// startxref offset, a file the model does not hold (cross-reference or
// object streams, a trailer with /Prev or /XRefStm, a linearized file), or
// damaged (a malformed table or trailer, an entry that does not lead to its
// own "N G obj", an object or stream without its end, a stream whose
// dictionary does not open right after "obj", objects that overlap);
// pdf is left as it was on 1.
PDFSIFT_API unsigned ParsePdf(unsigned char* data, int length, PDF_FILE* pdf);

} // extern "C"

// Writes pdf as a complete file with a new cross-reference table; the
// target is replaced only once the new file is complete on disk. What it
// writes ParsePdf reads again, and saving that again writes the same bytes.
// Results: 0 written; 1 not written (cannot create, write error, no trailer
// dictionary, a model that does not hold together); 2 the disk is full.
PDFSIFT_API unsigned SavePdf(std::string path, PDF_FILE* pdf);

// Compresses the file inPath into a zlib stream in outPath.
// Results: 0 done; -1 inPath cannot be opened or read; 1 outPath cannot be
// written; 2 the disk is full.
PDFSIFT_API int ZipPdfStream(std::string inPath, std::string outPath);

// Decompresses the zlib stream in inPath into outPath.
// Results: 0 done; -1 inPath cannot be opened or read; -3 the stream is
// damaged or cut short (outPath holds what came before the damage); -4 out
// of memory, or the output would pass 256 MiB, or 100 times the compressed
// size beyond its first MiB (outPath is left as it was); 1 outPath cannot be
// written; 2 the disk is full.
PDFSIFT_API int UnZipPdfStream(std::string inPath, std::string outPath);

// Copies the page-content text of inPath to outPath line by line, blanking
// the fixed report fields and putting number after the label "编号：".
// Results: 0 done; -1 inPath cannot be opened or read; -2 number holds a
// character the report text cannot carry; 1 outPath cannot be written;
// 2 the disk is full.
PDFSIFT_API int DelPointInf(std::string inPath, std::string outPath, std::string number);

// Writes to outPath a copy of the report inPath whose page text is edited as
// DelPointInf does; images, fonts and other streams are copied unchanged.
// Results: 0 written; 1 inPath cannot be read or parsed, a page cannot be
// edited, or outPath cannot be written; 2 the disk is full.
PDFSIFT_API unsigned PDFEcgProcessor(std::string inPath, std::string outPath, ECG_RESULT* result, std::string number);

// Appends to curves the lead traces drawn in the report pdfPath, up to 12.
// workFolder is not used.
// Results: 0 read (curves may have gained nothing); 1 the name does not end
// in ".pdf", or the file cannot be read, parsed or decompressed. (2, a full
// disk, cannot happen: the work is done in memory.)
PDFSIFT_API unsigned ExportEcgDataFormPDF(std::string pdfPath, std::string workFolder, std::vector<PdfTrace>& curves);

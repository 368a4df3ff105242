#pragma once

// Turning an outside ECG file into a case's raw sample files, and the
// general converter of interleaved 16-bit sample files (baseline, scale and
// rate).

#include <cstdint>
#include <string>
#include <vector>

// The value that stands for `count` frames of one channel when the rate is
// lowered: the block's last sample while it stays between its end values,
// else its new peak, or its mean when it overshoots both ways.
int16_t ReduceSampleBlock(const int16_t* samples, int firstFrame, int count, int channels, int channel);

// Sample files of a case are a few megabytes; this bounds a wrong path and
// a converted recording (half an hour of 18 leads at 1000 samples a second
// is some 65 MB).
inline constexpr size_t kMaxSampleFileBytes = size_t {512} << 20;

// Frames a recording of `frames` frames has once converted from
// `sourceRate` to `targetRate` (0 for a rate below 1).
uint64_t ConvertedFrameCount(uint64_t frames, int sourceRate, int targetRate);

// In-memory form of ConvertSampleFile's work on whole frames. The source is
// taken over (moved in, it is converted in place where it can be). Besides
// the source only the result is held, whatever the two rates: each output
// frame is computed from the source frames it covers. The caller bounds
// the result (ConvertedFrameCount).
std::vector<int16_t> ConvertSamples(std::vector<int16_t> source, int targetBase, int sourceBase, int targetRate,
                                    int sourceRate, double targetScale, double sourceScale, int channels);

// Results of ConvertSampleFile.
inline constexpr int kConvertOk = 0;
inline constexpr int kConvertNoSource = -1;
inline constexpr int kConvertTargetNotWritten = -2;
inline constexpr int kConvertBadArguments = -3;

// Converts a headerless file of frame-interleaved 16-bit little-endian
// samples: baseline and scale (values rounded and saturated to 16 bits,
// never wrapped), then the rate (linear interpolation up, peak-keeping
// reduction down); a trailing part frame is dropped. The target is
// replaced atomically. The source is removed only when the target was
// written and `deleteSource` is set. Results: the codes above.
int ConvertSampleFile(const std::string& source, const std::string& target, int targetBase, int sourceBase,
                      int targetRate, int sourceRate, double targetScale, double sourceScale, int channels,
                      bool deleteSource);

// Mark files that lie beside a sample file, one entry per frame (pmsW/pmsF
// one pace byte, LostW/OverW one lead-off or overload word).
enum class MarkKind {
    Events, // a nonzero entry marks one instant: it stays one entry
    States, // an entry holds until the next: every new frame takes the one it falls in
};

// Resamples a mark file from `sourceRate` to `targetRate` so that it stays
// frame for frame beside a recording ConvertSampleFile converted the same
// way: ceil(N x target / source) entries; a source entry i lands on frame
// floor(i x target / source). A trailing part entry is dropped. Replaced
// atomically. Results: true when written (also when the rates are equal and
// nothing changes); false for bad arguments or a file that cannot be read
// or written (the file is then as it was).
bool ResampleMarkFile(const std::string& path, int entryBytes, MarkKind kind, int sourceRate, int targetRate);

// Interleaves single-lead files into one file of frames. The frame count
// is that of the shortest file, so no frame holds samples that were never
// read. Results: 0; -1 a file is missing; -2 a file cannot be read; -3 the
// target cannot be written (inputs are then kept).
int CombineLeadFiles(const std::vector<std::string>& files, const std::string& target, bool deleteInputs);

// Imports an HL7 aECG document into raw sample files: the Wilson leads in
// table order into `wilsonTarget`, the Frank leads into `frankTarget` (an
// empty Frank target drops them but still reports their count), converted
// to `targetBase`, `targetRate` and `targetUnitsPerMv`. The Wilson file
// holds a case's lead layout: the 12 standard leads, with V3R to V5R 15,
// with V7 to V9 as well 18; Wilson leads past the largest layout the
// document fills, and Frank leads dropped, are named in `leftOut` (when
// given). A document without all 12 standard leads gives what it has. The
// leads are combined in memory; only the targets are written (atomically).
// The filters the document declares are recorded beside each target
// (SampleFilterRecord.h), so the analysis does not apply them again.
// Results: 0; -1 .. -5 from the reader; -11 a lead whose code is not in the
// tables or is given twice; -12 the document gives no sampling rate (or an
// increment that is no time interval); -13 its rate would make the
// converted recording larger than kMaxSampleFileBytes; -14 (kAecgNoMemory)
// the memory to convert it could not be had; -15 its increments give more
// than one rate; -16 its rate is not within 0.01 % of a whole number of
// samples per second; -17 the leads to be stored are of unequal length;
// -32 / -52 the Wilson / Frank target could not be written. `why`, when
// given, says in words what failed (AecgImportResultText, with the leads,
// rates or element at fault, or "the disk is full").
int ImportAecgFile(const std::string& sourcePath, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                   std::string* why = nullptr, std::vector<std::string>* leftOut = nullptr);

// The same for a document already read (CAecgDocument): nothing is read
// or parsed again.
class CAecgDocument;
int ImportAecgFile(const CAecgDocument& document, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                   std::string* why = nullptr, std::vector<std::string>* leftOut = nullptr);

// What ImportAecgFile would do with the document given a Wilson and a
// Frank target (or none): every check and every result but the writing
// ones, and nothing is written.
int CheckAecgImport(const CAecgDocument& document, bool wilsonTarget, bool frankTarget, int targetBase, int targetRate,
                    float targetUnitsPerMv, int* wilsonLeads, int* frankLeads, std::string* why = nullptr,
                    std::vector<std::string>* leftOut = nullptr);

// Data type 0, sub-type 0 is the HL7 aECG document; other kinds give -100.
int ImportOtherDeviceFile(int dataType, int subType, const std::string& sourcePath, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads, std::string* why = nullptr,
                          std::vector<std::string>* leftOut = nullptr);
int ImportOtherDeviceFile(int dataType, int subType, const CAecgDocument& document, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads, std::string* why = nullptr,
                          std::vector<std::string>* leftOut = nullptr);

// Results: "the disk is full" when the folder's file system has less room
// than `bytes`, else `error` (the text a failed write gave).
std::string DescribeWriteFailure(const std::string& folder, uint64_t bytes, const std::string& error);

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

// In-memory form of ConvertSampleFile's work on whole frames.
std::vector<int16_t> ConvertSamples(const std::vector<int16_t>& source, int targetBase, int sourceBase, int targetRate,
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

// Interleaves single-lead files into one file of frames. The frame count
// is that of the shortest file, so no frame holds samples that were never
// read. Results: 0; -1 a file is missing; -2 a file cannot be read; -3 the
// target cannot be written (inputs are then kept).
int CombineLeadFiles(const std::vector<std::string>& files, const std::string& target, bool deleteInputs);

// Imports an HL7 aECG document into raw sample files: the Wilson leads in
// table order into `wilsonTarget`, the Frank leads into `frankTarget` (an
// empty Frank target drops them but still reports their count), converted
// to `targetBase`, `targetRate` and `targetUnitsPerMv`. The leads are
// combined in memory; only the targets are written (atomically). Results:
// 0; -1 .. -4 from the reader; -11 a lead whose code is not in the tables
// or is given twice; -12 the document gives no sampling rate; -32 / -52
// the Wilson / Frank target could not be written.
int ImportAecgFile(const std::string& sourcePath, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads);

// Data type 0, sub-type 0 is the HL7 aECG document; other kinds give -100.
int ImportOtherDeviceFile(int dataType, int subType, const std::string& sourcePath, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads);

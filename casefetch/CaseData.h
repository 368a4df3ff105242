#pragma once
// What a transferred case file becomes: raw sample files beside the case's
// work folder and/or an aECG document from the ECG resampled to 1000 Hz.
//
// Rules of the files:
// 1. Sample files are headerless frames of signed little-endian 16-bit
//    samples, leads interleaved; the cart sends 400 frames per second with
//    values centred on 0.
// 2. Resampled files hold 1000 frames per second, values offset by 2048 and
//    clamped to 0..4096.
// 3. Every file is read and written in binary; an inflated file is bounded
//    (kMaxInflated) and a partial output is removed on failure.
// 4. A case's products are made in its work folder (CasePiece) and take
//    their final names only together, once all are whole (CCaseOutput).

#include <cstdint>
#include <string>
#include <vector>

#include "casefetch/AecgWriter.h"
#include "casefetch/CaseRecord.h"

namespace casefetch {

constexpr int64_t kMaxInflated = int64_t(1) << 27; // bytes one case may inflate to

// 400 Hz to 1000 Hz by linear interpolation: five up-samples between two
// input frames, every second one kept. The choice of which up-sample to keep
// runs on across chunks, so the output does not depend on how the input is
// cut.
class CResampler400To1000 {
public:
    explicit CResampler400To1000(int leads) : m_leads(leads), m_previous(static_cast<size_t>(leads)) {}
    // Appends the output frames of `frames` input frames (centred on 0) to out.
    void Feed(const int16_t* samples, size_t frames, std::vector<int16_t>& out);
    // Pads `out` (holding everything written so far) with the last input
    // frame, offset but not clamped, up to frames x 1000 / 400 output frames.
    void Finish(std::vector<int16_t>& out, size_t writtenFrames) const;
    size_t InputFrames() const { return m_inputFrames; }

private:
    int m_leads;
    std::vector<int16_t> m_previous; // offset values
    size_t m_inputFrames = 0;
    uint64_t m_upSamples = 0;
};

// Results: true when the source (a whole number of frames or not) was
// resampled into the destination.
bool Resample400To1000(const std::string& source, const std::string& destination, int leads);
// Results: true when the zlib stream inflated whole within kMaxInflated
// bytes (less `alreadyUsed`); the destination is removed on failure.
bool InflateFile(const std::string& source, const std::string& destination, int64_t alreadyUsed = 0);
// Results: true when the destination holds the whole source; it is written
// under a temporary name and holds the old file or the whole copy, never a
// part.
bool CopyFileChunks(const std::string& source, const std::string& destination);
// Turns the work folder's "Data.zip" (file k: 0 ECG, 1 VCG) into the
// option's products: the raw file as the case's piece (CasePiece), the
// resampled file as "Data.ecg" / "Data.vcg". Results: 0, or 5 (a sent file
// that is not whole frames, or of none), 9 (inflate, or an inflated file
// that is not whole frames), 10 (resample, option 2), 11 (resample, option
// 0), 12 (a file that cannot be renamed or copied). `why`, when given, gets
// the log line that names the size of a file refused for it.
int ProcessCaseFile(const std::string& workFolder, int k, bool compressed, int option, int64_t& caseBytes,
                    std::string* why = nullptr);
// Writes the signed aECG from the work folder's "Data.ecg" into aecgPath
// (the case's ".xml" piece), then removes "Data.ecg"; the work folder stays
// for CCaseOutput. A stop (`stopped`) cuts the write short (AecgWriter.h).
// Results: true when the signed file is there; otherwise there is none, and
// `why` (when given) may say why.
bool WriteAecgForCase(const std::string& aecgPath, const std::string& workFolder, const CaseRecord& record,
                      const StopCheck& stopped = {}, std::string* why = nullptr);

// The file in a case's work folder that names the process downloading into
// it (platform/WorkFileOwner.h).
inline constexpr const char* kDownloadOwnerFile = "~owner";
// The file in a case's work folder that says all its pieces are whole and
// on disk: from then on the case goes in place, also after a kill.
inline constexpr const char* kCaseCompleteFile = "~complete";
// Results: true when the work folder names this process as its owner.
bool MarkDownloadFolder(const std::string& workFolder);
// Makes a case's work folder (and the output folder above it), marked as
// this process's from its first moment: it is made and marked under a name
// that carries the owner tag, then takes its own name. Results: true when
// the marked folder is there; false, with nothing left, when it cannot be
// made or its name is taken.
bool MakeDownloadFolder(const std::string& workFolder);
// Removes the work folders in `folder` whose download has ended
// (platform/WorkFileHold.h): a host killed during a download left them,
// under their own names or under the owner's claimed name of a folder being
// made or removed. The pieces of a folder marked complete are first put
// under their final names (CCaseOutput, rule 3). A folder of a download
// still running, or of no known owner, stays.
// Results: how many were removed.
int RemoveKilledDownloads(const std::string& folder);

// Results: where a product of the case (extension ".ecg", ".vcg" or ".xml")
// is written before it takes its final name: in the work folder, under the
// final file's own name.
std::string CasePiece(const std::string& workFolder, const char* extension);

// The most bytes one name in a folder may have.
constexpr size_t kMostNameBytes = 255;
// What the longest name made from a case's base adds to it: the work
// folder's claimed name "~download-<owner tag>-<base>.<n>", an owner tag
// being at most 28 bytes (platform/WorkFileOwner.h) and n below 10. The
// pieces' temporary names add less (".xml.tmp-XXXXXX").
constexpr size_t kMostBaseAddition = 10 + 28 + 1 + 2;
// What FreeCaseBase may add to a base: "-1000".
constexpr size_t kMostBaseNumbering = 5;
// The most bytes of a case base's own name (after its folder) as the
// workers make it, before FreeCaseBase numbers it: every name made from it
// then fits kMostNameBytes.
constexpr size_t kMostCaseBaseBytes = kMostNameBytes - kMostBaseAddition - kMostBaseNumbering;

// Results: base when nothing of a case stands under its names (the work
// folder, also under its claimed name, and the ".ecg", ".vcg" and ".xml");
// else the first free of base + "-2", "-3" ... (no part of a base holds a
// "-": CleanName removes it); base when none of 1000 is free, which then
// fails as a taken name does.
std::string FreeCaseBase(const std::string& base);

// What the download of one case makes from its base name: the work folder
// base + "/" and, beside it, base + ".ecg", ".vcg" and ".xml" as the option
// asks.
//
// Rules of a case's files:
// 1. Each is written whole in the work folder first (CasePiece); nothing of
//    the case has a final name while it downloads.
// 2. Commit puts them in place once all are whole: it syncs them, marks the
//    work folder complete, renames them (none replaces a file) in the order
//    ".vcg", ".xml", ".ecg" and removes the work folder. A rename moves one
//    file at a time, so the guarantee is: every file under a final name is
//    whole, and the ".ecg", the file the host looks for, appears last; with
//    it all the case's files are there.
// 3. A process killed between the renames leaves some files in place and the
//    rest in the marked work folder; the next download's sweep
//    (RemoveKilledDownloads) puts the rest in place. Killed before the mark,
//    it leaves no final name, and the sweep removes the work folder.
// 4. A case that fails or is cut off before Commit leaves none of its files:
//    Discard removes the work folder; no file outside it is touched.
class CCaseOutput {
public:
    explicit CCaseOutput(std::string base) : m_base(std::move(base)) {}
    // Results: true when the case's files are in place; false with none of
    // them in place (a name already taken, a disk that fails).
    bool Commit() const;
    void Discard() const;

private:
    std::string m_base;
};

} // namespace casefetch

#include "casefetch/CaseData.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "cartproto/SevenBit.h"
#include "casefetch/AecgWriter.h"
#include "platform/AtomicFile.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"

namespace casefetch {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkFrames = 1200;

int16_t Clamp4096(int value)
{
    return static_cast<int16_t>(value < 0 ? 0 : value > 4096 ? 4096 : value);
}

// The folder path without its trailing separator, as a base name.
std::string BaseOf(const std::string& workFolder)
{
    std::string base = workFolder;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    // Moving onto an existing name fails, as the cart's case names are unique.
    return RenameWithoutReplacing(from, to);
}

// The order in which a case's files take their final names: the ".ecg",
// which the host looks for, last.
constexpr const char* kPlacingOrder[] = {".vcg", ".xml", ".ecg"};

// Moves the pieces found in base's work folder to their final names.
// Results: true when every piece found was moved; `placed` gets the
// extensions moved, in order.
bool PlaceCaseFiles(const std::string& base, std::vector<const char*>* placed)
{
    for (const char* extension : kPlacingOrder) {
        const std::string piece = CasePiece(base + "/", extension);
        if (!FileExists(piece))
            continue;
        if (!RenameWithoutReplacing(piece, base + extension))
            return false;
        if (placed)
            placed->push_back(extension);
    }
    return true;
}

// A work folder while it is made or removed: "~download-<owner tag>-<base
// name>" beside the case's files. The name itself says whose it is, so a
// kill at any moment leaves nothing the sweep does not know.
constexpr std::string_view kClaimPrefix = "~download-";
// Names tried when a claimed name is taken (a leftover of this process).
constexpr int kClaimNames = 10;
// Names FreeCaseBase tries for one case.
constexpr int kMostCaseNames = 1000;

static_assert(kClaimPrefix.size() + 28 + 1 + 2 == kMostBaseAddition && kClaimNames <= 10);
static_assert(std::string_view("-1000").size() == kMostBaseNumbering && kMostCaseNames == 1000);

std::string ClaimedName(const std::string& base, int attempt)
{
    const fs::path path(base);
    std::string name =
        std::string(kClaimPrefix) + FormatWorkFileOwner(ThisWorkFileOwner()) + "-" + path.filename().string();
    if (attempt > 0)
        name += "." + std::to_string(attempt);
    return (path.parent_path() / name).string();
}

// Results: the owner tag in a claimed folder's name; "" for any other name.
std::string ClaimTag(const std::string& name)
{
    if (name.compare(0, kClaimPrefix.size(), kClaimPrefix) != 0)
        return {};
    const size_t end = name.find('-', kClaimPrefix.size());
    if (end == std::string::npos)
        return {};
    const std::string tag = name.substr(kClaimPrefix.size(), end - kClaimPrefix.size());
    WorkFileOwner owner;
    return ParseWorkFileOwner(tag, owner) ? tag : std::string();
}

// Removes a work folder. It first takes a claimed name, so a process killed
// part way leaves a folder that the next sweep still knows; where it cannot
// be renamed it is emptied in place, its owner file last.
bool RemoveWorkFolder(const std::string& workFolder)
{
    std::error_code ec;
    const std::string base = BaseOf(workFolder);
    if (!fs::is_directory(fs::symlink_status(base, ec)))
        return false;
    for (int attempt = 0; attempt < kClaimNames; ++attempt) {
        const std::string claimed = ClaimedName(base, attempt);
        if (RenameWithoutReplacing(base, claimed))
            return DeleteFolderTree(claimed);
        if (errno != EEXIST)
            break;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != kDownloadOwnerFile)
            entries.push_back(it->path());
    }
    for (const fs::path& entry : entries)
        fs::remove_all(entry, ec);
    std::remove((workFolder + kDownloadOwnerFile).c_str());
    return DeleteFolderTree(workFolder);
}

} // namespace

void CResampler400To1000::Feed(const int16_t* samples, size_t frames, std::vector<int16_t>& out)
{
    const size_t leads = static_cast<size_t>(m_leads);
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* frame = samples + f * leads;
        if (m_inputFrames > 0) {
            for (int k = 0; k < 5; ++k, ++m_upSamples) {
                if (m_upSamples % 2 != 0)
                    continue;
                for (size_t lead = 0; lead < leads; ++lead) {
                    int p = m_previous[lead];
                    int c = static_cast<int16_t>(frame[lead] + 2048);
                    out.push_back(Clamp4096(static_cast<int>(p + (c - p) / 5.0 * k)));
                }
            }
        }
        for (size_t lead = 0; lead < leads; ++lead)
            m_previous[lead] = static_cast<int16_t>(frame[lead] + 2048);
        ++m_inputFrames;
    }
}

void CResampler400To1000::Finish(std::vector<int16_t>& out, size_t writtenFrames) const
{
    size_t target = m_inputFrames * 1000 / 400;
    for (size_t f = writtenFrames; f < target; ++f)
        out.insert(out.end(), m_previous.begin(), m_previous.end());
}

bool Resample400To1000(const std::string& source, const std::string& destination, int leads)
{
    if (source.empty() || destination.empty() || leads <= 0)
        return false;
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    int64_t size = FileSize(source);
    const size_t frameBytes = static_cast<size_t>(leads) * 2;
    size_t frames = size > 0 ? static_cast<size_t>(size) / frameBytes : 0;
    CResampler400To1000 resampler(leads);
    std::vector<uint8_t> bytes(kChunkFrames * frameBytes);
    std::vector<int16_t> samples(kChunkFrames * static_cast<size_t>(leads));
    std::vector<int16_t> produced;
    size_t written = 0;
    auto flush = [&]() {
        std::vector<uint8_t> raw(produced.size() * 2);
        for (size_t i = 0; i < produced.size(); ++i) {
            raw[2 * i] = static_cast<uint8_t>(produced[i] & 0xFF);
            raw[2 * i + 1] = static_cast<uint8_t>((produced[i] >> 8) & 0xFF);
        }
        out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
        written += produced.size() / static_cast<size_t>(leads);
        produced.clear();
    };
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(kChunkFrames, frames - done);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n * frameBytes)))
            return false;
        for (size_t i = 0; i < n * static_cast<size_t>(leads); ++i)
            samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        resampler.Feed(samples.data(), n, produced);
        flush();
        done += n;
    }
    resampler.Finish(produced, written);
    flush();
    out.close();
    return static_cast<bool>(out);
}

bool InflateFile(const std::string& source, const std::string& destination, int64_t alreadyUsed)
{
    if (source.empty() || destination.empty())
        return false;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        inflateEnd(&stream);
        return false;
    }
    std::FILE* out = std::fopen(destination.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        inflateEnd(&stream);
        return false;
    }
    unsigned char input[8192], output[8192];
    int64_t total = 0;
    bool ok = true;
    bool ended = false;
    size_t got;
    while (ok && !ended && (got = std::fread(input, 1, sizeof input, in)) > 0) {
        stream.next_in = input;
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            size_t have = sizeof output - stream.avail_out;
            total += static_cast<int64_t>(have);
            if (total + alreadyUsed > kMaxInflated || std::fwrite(output, 1, have, out) != have) {
                ok = false;
                break;
            }
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (stream.avail_out == 0);
    }
    // A stream cut short is as damaged as a corrupt one.
    if (ok && !ended)
        ok = false;
    inflateEnd(&stream);
    std::fclose(in);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        std::remove(destination.c_str());
    return ok;
}

bool CopyFileChunks(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty())
        return false;
    return CopyFileAtomically(source, destination, false);
}

int ProcessCaseFile(const std::string& workFolder, int k, bool compressed, int option, int64_t& caseBytes,
                    std::string* why)
{
    const std::string transfer = workFolder + "Data.zip";
    const std::string temporary = workFolder + "Data.Tmp";
    const std::string raw = CasePiece(workFolder, k == 0 ? ".ecg" : ".vcg");
    const std::string resampled = workFolder + (k == 0 ? "Data.ecg" : "Data.vcg");
    const int leads = k == 0 ? 12 : 3;
    std::remove(temporary.c_str());
    if (!compressed) {
        if (!RenameFile(transfer, temporary))
            return 12;
    } else {
        if (!InflateFile(transfer, temporary, caseBytes))
            return 9;
        std::remove(transfer.c_str());
    }
    // A file of no whole frame holds no recording, whatever the option; one
    // that ends in a frame's middle was cut or declared short by the cart.
    const int64_t bytes = FileSize(temporary);
    if (bytes < 2 * leads || !cartproto::IsWholeFrames(bytes, leads)) {
        if (why) {
            char line[160];
            std::snprintf(line, sizeof line, "%s文件%lld字节，不是整帧（每帧%d字节）!", k == 0 ? "ECG" : "VCG",
                          static_cast<long long>(bytes), 2 * leads);
            *why = line;
        }
        std::remove(temporary.c_str());
        return compressed ? 9 : 5;
    }
    caseBytes += bytes;
    if (option == 1)
        return RenameFile(temporary, raw) ? 0 : 12;
    if (option == 2) {
        if (!CopyFileChunks(temporary, raw))
            return 12;
        return Resample400To1000(temporary, resampled, leads) ? 0 : 10;
    }
    return Resample400To1000(temporary, resampled, leads) ? 0 : 11;
}

bool WriteAecgForCase(const std::string& aecgPath, const std::string& workFolder, const CaseRecord& record,
                      const StopCheck& stopped, std::string* why)
{
    if (aecgPath.empty() || workFolder.empty())
        return false;
    bool ok = WriteAecgFile(aecgPath, workFolder + "Data.ecg", record, stopped, why);
    if (!ok)
        std::remove(aecgPath.c_str());
    std::remove((workFolder + "Data.ecg").c_str());
    return ok;
}

bool MakeDownloadFolder(const std::string& workFolder)
{
    const std::string base = BaseOf(workFolder);
    std::error_code ec;
    if (base.empty() || !CreateFolderPath(fs::path(base).parent_path().string()) ||
        fs::exists(fs::symlink_status(base, ec)))
        return false;
    // Made and marked under a claimed name, then named in one step.
    for (int attempt = 0; attempt < kClaimNames; ++attempt) {
        const std::string claimed = ClaimedName(base, attempt);
        if (::mkdir(claimed.c_str(), 0755) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (MarkDownloadFolder(claimed + "/") && RenameWithoutReplacing(claimed, base))
            return true;
        DeleteFolderTree(claimed);
        return false;
    }
    return false;
}

bool MarkDownloadFolder(const std::string& workFolder)
{
    // Named in one step where the file system allows it: no temporary name
    // that a kill could leave in place of the mark.
    CAtomicFileWriter owner(workFolder + kDownloadOwnerFile);
    return owner.Open(0644) && owner.Write(FormatWorkFileOwner(ThisWorkFileOwner())) && owner.Commit(false);
}

int RemoveKilledDownloads(const std::string& folder)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec))
            continue;
        // A folder being made or removed when its process ended goes whole.
        if (const std::string tag = ClaimTag(it->path().filename().string()); !tag.empty()) {
            CWorkFileHold sweep;
            if (TakeAbandonedWorkFile(it->path().string(), tag, sweep) && DeleteFolderTree(it->path().string()))
                ++removed;
            continue;
        }
        const std::string work = it->path().string() + "/";
        // Only a folder that names its owner is known to be a work folder.
        std::string tag;
        CWorkFileHold sweep;
        if (ReadWholeFile(work + kDownloadOwnerFile, tag, nullptr, 256) != FileReadResult::Ok || tag.empty() ||
            !TakeAbandonedWorkFile(it->path().string(), tag, sweep))
            continue;
        if (FileExists(work + kCaseCompleteFile))
            PlaceCaseFiles(BaseOf(work), nullptr);
        if (RemoveWorkFolder(work))
            ++removed;
    }
    return removed;
}

std::string CasePiece(const std::string& workFolder, const char* extension)
{
    return workFolder + fs::path(BaseOf(workFolder)).filename().string() + extension;
}

std::string FreeCaseBase(const std::string& base)
{
    const auto taken = [](const std::string& candidate) {
        std::error_code ec;
        const auto stands = [&ec](const std::string& path) { return fs::exists(fs::symlink_status(path, ec)); };
        if (stands(candidate))
            return true;
        for (const char* extension : kPlacingOrder)
            if (stands(candidate + extension))
                return true;
        for (int attempt = 0; attempt < kClaimNames; ++attempt)
            if (stands(ClaimedName(candidate, attempt)))
                return true;
        return false;
    };
    for (int n = 1; n <= kMostCaseNames; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        if (!taken(candidate))
            return candidate;
    }
    return base;
}

bool CCaseOutput::Commit() const
{
    const std::string work = m_base + "/";
    for (const char* extension : kPlacingOrder) {
        const std::string piece = CasePiece(work, extension);
        if (FileExists(piece) && !SyncToDisk(piece))
            return false;
    }
    if (!WriteFileAtomically(work + kCaseCompleteFile, ""))
        return false;
    std::vector<const char*> placed;
    if (!PlaceCaseFiles(m_base, &placed)) {
        // Back into the work folder, so that the case stays whole there
        // until Discard removes it.
        for (auto extension = placed.rbegin(); extension != placed.rend(); ++extension) {
            const std::string final = m_base + *extension;
            if (!RenameWithoutReplacing(final, CasePiece(work, *extension)))
                std::remove(final.c_str());
        }
        std::remove((work + kCaseCompleteFile).c_str());
        return false;
    }
    SyncToDisk(fs::path(m_base).parent_path().string());
    RemoveWorkFolder(work);
    return true;
}

void CCaseOutput::Discard() const
{
    RemoveWorkFolder(m_base + "/");
}

} // namespace casefetch

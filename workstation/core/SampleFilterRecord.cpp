/*
 * Stores filter settings as a line of text beside a sample file and ties them to that file by its
 * length. The writer measures the sample file itself, so the samples must be completely written
 * before their filters are recorded. The reader measures again and returns default settings on any
 * mismatch.
 */
#include "workstation/core/SampleFilterRecord.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long long FileBytes(const std::string& path)
{
    // The value -1 stands for a missing path or one that is not a regular file, and makes
    // WriteSampleFilters refuse.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

bool Usable(double hz)
{
    return std::isfinite(hz) && hz >= 0 && hz < 100000;
}

} // namespace

std::string SampleFilterRecordPath(const std::string& samplePath)
{
    return samplePath + ".filters";
}

bool WriteSampleFilters(const std::string& samplePath, const SampleFilters& filters)
{
    if (!filters.Any())
        return RemoveSampleFilters(samplePath);
    const long long bytes = FileBytes(samplePath);
    if (bytes < 0 || !Usable(filters.lowPassHz) || !Usable(filters.highPassHz) || !Usable(filters.notchHz))
        return false;
    char line[160];
    std::snprintf(line, sizeof line, "lowpass=%g highpass=%g notch=%g bytes=%lld\n", filters.lowPassHz,
                  filters.highPassHz, filters.notchHz, bytes);
    return WriteFileAtomically(SampleFilterRecordPath(samplePath), line);
}

SampleFilters ReadSampleFilters(const std::string& samplePath)
{
    std::string text;
    if (ReadWholeFile(SampleFilterRecordPath(samplePath), text, nullptr, 4096) != FileReadResult::Ok)
        return {};
    SampleFilters filters;
    long long bytes = -1;
    int used = 0;
    // The count must be 4 because sscanf does not count %n. The labels and their order must match
    // the format in WriteSampleFilters.
    if (std::sscanf(text.c_str(), "lowpass=%lf highpass=%lf notch=%lf bytes=%lld%n", &filters.lowPassHz,
                    &filters.highPassHz, &filters.notchHz, &bytes, &used) != 4 ||
        !Usable(filters.lowPassHz) || !Usable(filters.highPassHz) || !Usable(filters.notchHz))
        return {};
    // A record made at 8000 bytes is ignored once the sample file holds 8200.
    return bytes == FileBytes(samplePath) ? filters : SampleFilters {};
}

bool RemoveSampleFilters(const std::string& samplePath)
{
    // A record that never existed counts as removed.
    return ::unlink(SampleFilterRecordPath(samplePath).c_str()) == 0 || errno == ENOENT;
}

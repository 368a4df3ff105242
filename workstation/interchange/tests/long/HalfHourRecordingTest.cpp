// A recording of the length the HRV and HRT modules are made for comes in
// whole by the README's road. A 12-lead recording of 30 min 5 s exports
// to about 106 MB, and the stamp and the import took no document over
// 96 MiB: the road refused exactly these recordings. 31 min of every
// 12-bit count (about 5.26 bytes of text a sample) make a document of some
// 117 MB, which must come back sample for sample.

#include "platform/tests/TempFolder.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(HalfHourRecording, ThirtyOneMinutesOfTwelveLeadsComeInWhole)
{
    constexpr int kLeads = 12;
    constexpr int kFrames = 31 * 60 * 1000; // 31 min at 1000 samples per second
    TempFolder temp;
    const std::string caseFolder = temp.Path() + "/cases/H31";
    const std::string programDir = temp.Path() + "/prog/";
    fs::create_directories(caseFolder);
    fs::create_directories(programDir);
    const std::vector<int16_t> recording = EveryCountRecording(kLeads, kFrames);
    WriteRaw(caseFolder + "/ecg.kdx", recording);

    const std::string file = temp.Path() + "/H31.aECG";
    const std::vector<int16_t> imported = BringInWhole(caseFolder, file, programDir, "exported 1860 s\n");
    const uintmax_t bytes = fs::file_size(file);
    EXPECT_GT(bytes, size_t {96} << 20) << "the document is past the old limit";
    EXPECT_LE(bytes, kMaxAecgDocumentBytes);
    ExpectSameSamples(imported, recording, kLeads);
}

} // namespace

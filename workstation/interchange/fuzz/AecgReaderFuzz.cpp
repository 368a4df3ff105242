// The aECG reader over any bytes: the document's load (expat and the tree
// it builds), the waveform reader, the integrity code in both check-time
// modes and the stamp. Nothing may crash, hang or leak, and a refused
// stamp leaves the file as it was.

#include "aecg/AecgIntegrity.h"
#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/AecgReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string path =
        (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/aecg-fuzz-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return 0;
    ::close(fd);
    if (!WriteFileAtomically(path, bytes, nullptr, 0600)) {
        std::remove(path.c_str());
        return 0;
    }

    CAecgDocument document;
    if (document.Load(path)) {
        AecgWaveforms waves;
        ReadAecgLeads(document, 2048, 0.444, waves);
        std::string code;
        ComputeIntegrityCode(document.Xml(), kDefaultAecgCodeKey, AecgCheckTime::LowOrCenter, code);
        ComputeIntegrityCode(document.Xml(), kDefaultAecgCodeKey, AecgCheckTime::LowOnly, code);
        ReadIntegrityCode(document.Xml(), code);
        const CAecgReading reading(document.Xml());
        (void)reading;
    }

    AecgCodeStamp stamp;
    stamp.addCaseInformation = true;
    if (!StampAecgDocument(path, stamp)) {
        std::string after;
        ReadWholeFile(path, after, nullptr, size + 1);
        if (after != bytes)
            std::abort(); // a refused stamp changed the file
    }
    std::remove(path.c_str());
    return 0;
}

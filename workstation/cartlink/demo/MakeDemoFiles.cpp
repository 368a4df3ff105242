// Writes the demo playback's files into the program folder given as the
// only argument: Demo12.ecg, Demo15.ecg, Demo18.ecg and Demo.vcg.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "workstation/cartlink/demo/DemoSignal.h"

namespace fs = std::filesystem;

// Results: true when the file was written whole (through a temporary name).
static bool WriteDemo(const fs::path& folder, const std::string& name, int channels)
{
    const std::vector<int16_t> samples = MakeDemoRecording(channels);
    const std::string_view bytes(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
    std::string error;
    if (WriteFileAtomically((folder / name).string(), bytes, &error))
        return true;
    std::fprintf(stderr, "MakeDemoFiles: %s\n", error.c_str());
    return false;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDemoFiles <program folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool ok = WriteDemo(folder, "Demo12.ecg", 12) && WriteDemo(folder, "Demo15.ecg", 15) &&
                    WriteDemo(folder, "Demo18.ecg", 18) && WriteDemo(folder, "Demo.vcg", 3);
    if (!ok)
        std::fprintf(stderr, "MakeDemoFiles: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}

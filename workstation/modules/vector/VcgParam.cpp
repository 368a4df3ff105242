/*
 * Turns a loop-parameter record into its fixed 284-byte image and back, and keeps that image,
 * followed by free prompt text, in a file. Encode and Decode walk the same offsets in the same
 * order through paired Put and Get helpers, so a change to one side needs the matching change on
 * the other or stored files are misread. Updating a record reads the old file first, lifts out the
 * prompt and hands both to the saving function, which writes the file as a whole.
 */
#include "workstation/modules/vector/VcgParam.h"

#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <cstring>

namespace {

void PutF32(uint8_t* p, size_t off, float v)
{
    // The float's bit pattern is copied into an integer so that the little-endian helper fixes the
    // byte order whatever the host's is.
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    le::PutU32(p, off, bits);
}

float GetF32(const uint8_t* p, size_t off)
{
    const uint32_t bits = le::GetU32(p, off);
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutPlanes(uint8_t* p, size_t off, const float (&v)[3])
{
    for (int i = 0; i < 3; ++i)
        PutF32(p, off + 4 * i, v[i]);
}

void GetPlanes(const uint8_t* p, size_t off, float (&v)[3])
{
    for (int i = 0; i < 3; ++i)
        v[i] = GetF32(p, off + 4 * i);
}

void PutTexts(uint8_t* p, size_t off, const char (&t)[3][VCG_PARAM::kRotationSize])
{
    // Copies all 30 bytes at once, so the text of plane i starts at off + 10 * i.
    std::memcpy(p + off, t, sizeof t);
}

void GetTexts(const uint8_t* p, size_t off, char (&t)[3][VCG_PARAM::kRotationSize])
{
    std::memcpy(t, p + off, sizeof t);
    // A reader may print a slot as a C string: never let it run past.
    for (auto& slot : t)
        slot[VCG_PARAM::kRotationSize - 1] = '\0';
}

} // namespace

void VCG_PARAM::Encode(uint8_t* out) const
{
    // The texts end at 162 and the next floats start at 164; clearing first is what makes the two
    // bytes between them zero.
    std::memset(out, 0, kSize);
    PutPlanes(out, 0, fQrsMax);
    PutPlanes(out, 12, fPMax);
    PutPlanes(out, 24, fTMax);
    PutPlanes(out, 36, fQrsMaxAngle);
    PutPlanes(out, 48, fPMaxAngle);
    PutPlanes(out, 60, fTMaxAngle);
    PutTexts(out, 72, szQrsRotation);
    PutTexts(out, 102, szPRotation);
    PutTexts(out, 132, szTRotation);
    PutPlanes(out, 164, fQrs10);
    PutPlanes(out, 176, fQrs10Angle);
    PutPlanes(out, 188, fQrs20);
    PutPlanes(out, 200, fQrs20Angle);
    PutPlanes(out, 212, fQrs30);
    PutPlanes(out, 224, fQrs30Angle);
    PutPlanes(out, 236, fQrs40);
    PutPlanes(out, 248, fQrs40Angle);
    PutPlanes(out, 260, fQrsTAngle);
    PutPlanes(out, 272, fQrsTRatio);
}

VCG_PARAM VCG_PARAM::Decode(const uint8_t* in)
{
    VCG_PARAM r;
    GetPlanes(in, 0, r.fQrsMax);
    GetPlanes(in, 12, r.fPMax);
    GetPlanes(in, 24, r.fTMax);
    GetPlanes(in, 36, r.fQrsMaxAngle);
    GetPlanes(in, 48, r.fPMaxAngle);
    GetPlanes(in, 60, r.fTMaxAngle);
    GetTexts(in, 72, r.szQrsRotation);
    GetTexts(in, 102, r.szPRotation);
    GetTexts(in, 132, r.szTRotation);
    GetPlanes(in, 164, r.fQrs10);
    GetPlanes(in, 176, r.fQrs10Angle);
    GetPlanes(in, 188, r.fQrs20);
    GetPlanes(in, 200, r.fQrs20Angle);
    GetPlanes(in, 212, r.fQrs30);
    GetPlanes(in, 224, r.fQrs30Angle);
    GetPlanes(in, 236, r.fQrs40);
    GetPlanes(in, 248, r.fQrs40Angle);
    GetPlanes(in, 260, r.fQrsTAngle);
    GetPlanes(in, 272, r.fQrsTRatio);
    return r;
}

float CountsToMv(double counts)
{
    // One millivolt is 1000 / 2.25, about 444.4 counts, so 400 counts give 0.9 mV.
    return static_cast<float>(counts / (1000.0 / 2.25));
}

bool SaveVcgReportFile(const std::string& path, const VCG_PARAM& record, const std::string& prompt, std::string* error)
{
    std::string data(VCG_PARAM::kSize, '\0');
    record.Encode(reinterpret_cast<uint8_t*>(data.data()));
    data += prompt;
    return WriteFileAtomically(path, data, error);
}

bool UpdateVcgReportRecord(const std::string& path, const VCG_PARAM& record, std::string* error)
{
    std::string old;
    const FileReadResult read = ReadWholeFile(path, old, error);
    // Going on after a failed read would replace the file with an empty prompt and lose the stored
    // text.
    if (read == FileReadResult::Error)
        return false;
    // A 300-byte file keeps its last 16 bytes as the prompt; one of exactly 284 bytes yields an
    // empty prompt.
    const std::string prompt = old.size() >= VCG_PARAM::kSize ? old.substr(VCG_PARAM::kSize) : std::string();
    return SaveVcgReportFile(path, record, prompt, error);
}

bool LoadVcgReportFile(const std::string& path, VCG_PARAM& record, std::string& prompt)
{
    std::string data;
    // Both checks come before either output is assigned, which keeps the caller's values intact on
    // failure.
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() < VCG_PARAM::kSize)
        return false;
    record = VCG_PARAM::Decode(reinterpret_cast<const uint8_t*>(data.data()));
    prompt = data.substr(VCG_PARAM::kSize);
    return true;
}

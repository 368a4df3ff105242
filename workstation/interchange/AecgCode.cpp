#include "workstation/interchange/AecgCode.h"

#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

uint32_t RotateLeft(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

bool LoadAecg(const char* path, XMLDocument& doc)
{
    return path && LoadXmlFile(path, doc) && std::strcmp(doc.RootElement()->Name(), "AnnotatedECG") == 0;
}

bool SaveDocument(XMLDocument& doc, const char* path)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return WriteFileAtomically(path, std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
}

} // namespace

std::array<uint8_t, 16> Md5Digest(const void* data, size_t length)
{
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int R[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                              14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                              4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
    std::vector<uint8_t> message(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    message.push_back(0x80);
    while (message.size() % 64 != 56)
        message.push_back(0);
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i)
        message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t chunk = 0; chunk < message.size(); chunk += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            const uint8_t* p = &message[chunk + 4 * static_cast<size_t>(i)];
            w[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t next = d;
            d = c;
            c = b;
            b = b + RotateLeft(a + f + K[i] + w[g], R[i]);
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    std::array<uint8_t, 16> digest {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(h[i] >> (8 * j));
    return digest;
}

std::string CurrentAecgCodeKey()
{
    return CSystemSettingStore::AecgCodeKey.empty() ? std::string(kDefaultAecgCodeKey)
                                                    : CSystemSettingStore::AecgCodeKey;
}

int ComputeAecgCode(const char* path, char* code80, const std::string& key)
{
    XMLDocument doc;
    if (!code80 || !LoadAecg(path, doc))
        return 0;
    const XMLElement* root = doc.RootElement();
    int second = 0;
    if (const XMLElement* time = root->FirstChildElement("effectiveTime")) {
        const XMLElement* stamp = time->FirstChildElement("low");
        if (!stamp)
            stamp = time->FirstChildElement("center");
        if (stamp) {
            const char* value = stamp->Attribute("value");
            if (!value || std::strlen(value) < 14)
                return 0;
            const char pair[3] = {value[12], value[13], 0};
            second = std::atoi(pair);
        }
    }
    std::vector<const char*> leads;
    if (const XMLElement* set = FollowPath(root, {"component", "series", "component", "sequenceSet"}))
        for (const XMLElement* c = set->FirstChildElement("component"); c; c = c->NextSiblingElement("component")) {
            const XMLElement* value = FollowPath(c, {"sequence", "value"});
            const char* type = value ? value->Attribute("xsi:type") : nullptr;
            const XMLElement* digits = value ? value->FirstChildElement("digits") : nullptr;
            if (type && std::strcmp(type, "SLIST_PQ") == 0 && digits)
                leads.push_back(digits->GetText());
        }
    if (leads.empty() || second < 0)
        return 0;
    const char* text = leads[static_cast<size_t>(second) % leads.size()];
    if (!text || !*text)
        return 0;
    const size_t n = std::strlen(text);
    const size_t B = kAecgCodeBlockBytes;
    std::vector<uint8_t> mixed(B, 0);
    if (n <= 2 * B)
        std::memcpy(mixed.data(), text, std::min(n, B));
    else
        std::memcpy(mixed.data(), text + (n / 2 - B), B);
    mixed.insert(mixed.end(), key.begin(), key.end());
    for (uint8_t& byte : mixed)
        byte ^= static_cast<uint8_t>(second & 0xFF);
    const std::array<uint8_t, 16> digest = Md5Digest(mixed.data(), mixed.size());
    std::string code;
    for (int i = 0; i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%X", digest[i] ^ digest[i + 8]);
        code += hex;
    }
    std::memset(code80, 0, kAecgCodeBufferBytes);
    std::memcpy(code80, code.data(), code.size());
    return 1;
}

int ComputeAecgCode(const char* path, char* code80)
{
    return ComputeAecgCode(path, code80, CurrentAecgCodeKey());
}

int ReadAecgCode(const char* path, char* code80)
{
    XMLDocument doc;
    if (!code80 || !LoadAecg(path, doc))
        return 0;
    const XMLElement* code = FollowPath(doc.RootElement(), {"caseinformation", "uniquecode"});
    const char* text = code ? code->GetText() : nullptr;
    const size_t n = text ? std::strlen(text) : 0;
    if (n < 1 || n > kAecgCodeBufferBytes)
        return 0;
    std::memset(code80, 0, kAecgCodeBufferBytes);
    std::memcpy(code80, text, n);
    return 1;
}

int VerifyAecgCode(const char* path, const std::string& key)
{
    char computed[kAecgCodeBufferBytes] = {};
    char stored[kAecgCodeBufferBytes] = {};
    if (!ComputeAecgCode(path, computed, key) || !ReadAecgCode(path, stored))
        return 0;
    return std::memcmp(computed, stored, kAecgCodeBufferBytes) == 0 ? 1 : 0;
}

int VerifyAecgCode(const char* path)
{
    return VerifyAecgCode(path, CurrentAecgCodeKey());
}

int WriteAecgCode(const char* path, const char* code)
{
    XMLDocument doc;
    if (!code || !*code || !LoadAecg(path, doc))
        return 0;
    XMLElement* root = doc.RootElement();
    XMLElement* info = root->FirstChildElement("caseinformation");
    if (!info)
        return 0;
    root->InsertEndChild(info);
    XMLElement* unique = doc.NewElement("uniquecode");
    unique->SetText(code);
    info->InsertEndChild(unique);
    return SaveDocument(doc, path) ? 1 : 0;
}

int StampAecgCode(const char* path, const std::string& key)
{
    char code[kAecgCodeBufferBytes] = {};
    return ComputeAecgCode(path, code, key) && WriteAecgCode(path, code) ? 1 : 0;
}

int StampAecgCode(const char* path)
{
    return StampAecgCode(path, CurrentAecgCodeKey());
}

bool AddCaseInformation(const std::string& path)
{
    XMLDocument doc;
    if (!LoadAecg(path.c_str(), doc))
        return false;
    if (doc.RootElement()->FirstChildElement("caseinformation"))
        return true;
    doc.RootElement()->InsertEndChild(doc.NewElement("caseinformation"));
    return SaveDocument(doc, path.c_str());
}

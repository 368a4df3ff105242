#include "workstation/interchange/AecgCode.h"

#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

bool IsAecg(const XMLDocument& doc)
{
    return doc.RootElement() && std::strcmp(doc.RootElement()->Name(), "AnnotatedECG") == 0;
}

bool LoadAecg(const char* path, XMLDocument& doc)
{
    return path && LoadXmlFile(path, doc) && IsAecg(doc);
}

// The code the document's data gives (ComputeAecgCode) and the one it holds
// (ReadAecgCode).
int ComputeCode(const XMLDocument& doc, char* code80, const std::string& key)
{
    if (!code80 || !IsAecg(doc))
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

int ReadCode(const XMLDocument& doc, char* code80)
{
    if (!code80 || !IsAecg(doc))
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

int VerifyCode(const XMLDocument& doc, const std::string& key)
{
    char computed[kAecgCodeBufferBytes] = {};
    char stored[kAecgCodeBufferBytes] = {};
    if (!ComputeCode(doc, computed, key) || !ReadCode(doc, stored))
        return 0;
    return std::memcmp(computed, stored, kAecgCodeBufferBytes) == 0 ? 1 : 0;
}

bool SaveDocument(XMLDocument& doc, const char* path)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return WriteFileAtomically(path, std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
}

// Stores the code into the loaded document (WriteAecgCode) and saves it.
int WriteCode(XMLDocument& doc, const char* code, const char* path)
{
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

} // namespace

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
    return ComputeCode(doc, code80, key);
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
    return ReadCode(doc, code80);
}

int VerifyAecgCode(const char* path, const std::string& key)
{
    XMLDocument doc;
    if (!LoadAecg(path, doc))
        return 0;
    return VerifyCode(doc, key);
}

int VerifyAecgCode(const CAecgDocument& document, const std::string& key)
{
    return document.IsLoaded() ? VerifyCode(document.Xml(), key) : 0;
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
    return WriteCode(doc, code, path);
}

int StampAecgCode(const char* path, const std::string& key)
{
    XMLDocument doc;
    char code[kAecgCodeBufferBytes] = {};
    if (!LoadAecg(path, doc) || !ComputeCode(doc, code, key))
        return 0;
    return WriteCode(doc, code, path);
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

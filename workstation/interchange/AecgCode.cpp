/*
 * Computes, reads, checks and stores the integrity code of an aECG document. The calls that
 * compute, read or verify by path parse the file through LoadAecg, while those given a
 * CAecgDocument use its tree without a second parse; both then meet in ComputeCode, ReadCode or
 * VerifyCode. The calls that change a file fill an AecgCodeStamp and hand it to Stamp. Failure is
 * 0 or false.
 */
#include "workstation/interchange/AecgCode.h"

#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cstring>

namespace {

// Returning 0 lets a caller store the reason and fail in one statement; in LoadAecg the same 0
// becomes false.
int Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return 0;
}

bool LoadAecg(const char* path, CXmlTree& doc, std::string* why)
{
    if (!path)
        return Refuse(why, "no file named");
    return LoadXmlFile(path, doc, kMaxAecgDocumentBytes, why) && IsAecgRoot(doc, why);
}

// A code into the caller's 80-byte field.
int Put(const std::string& code, char* code80)
{
    // Clearing first leaves zeros behind a shorter code. A code that fills the field has no
    // terminating zero, so readers must bound it by the field's size.
    std::memset(code80, 0, kAecgCodeBufferBytes);
    std::memcpy(code80, code.data(), std::min(code.size(), kAecgCodeBufferBytes));
    return 1;
}

// The code the document's data gives (ComputeAecgCode) and the one it holds
// (ReadAecgCode).
int ComputeCode(const CXmlTree& doc, char* code80, const std::string& key, std::string* why)
{
    std::string code;
    if (!code80 || !ComputeIntegrityCode(doc, key, AecgCheckTime::LowOrCenter, code, why))
        return 0;
    return Put(code, code80);
}

int ReadCode(const CXmlTree& doc, char* code80, std::string* why)
{
    std::string code;
    if (!code80 || !ReadIntegrityCode(doc, code, why))
        return 0;
    return Put(code, code80);
}

int VerifyCode(const CXmlTree& doc, const std::string& key, std::string* why, AecgCodeFault* fault)
{
    // Sets only the kind of fault; the text in why comes from the step that failed. On success
    // fault is not written, so the caller has to initialise it.
    const auto failed = [&](AecgCodeFault kind) {
        if (fault)
            *fault = kind;
        return 0;
    };
    std::string computed, stored;
    // The order of the tests decides which fault is reported: a document with neither code inputs
    // nor a stored code gives NoCodeInputs, not NoCode. The root is tested here too because an
    // already loaded CAecgDocument arrives without passing LoadAecg.
    if (!IsAecgRoot(doc, why))
        return failed(AecgCodeFault::NotAecg);
    if (!ComputeIntegrityCode(doc, key, AecgCheckTime::LowOrCenter, computed, why))
        return failed(AecgCodeFault::NoCodeInputs);
    if (!ReadIntegrityCode(doc, stored, why))
        return failed(AecgCodeFault::NoCode);
    if (computed != stored) {
        Refuse(why, "the integrity code does not match the document (its samples or check time were "
                    "changed, or another key stamped it)");
        return failed(AecgCodeFault::Mismatch);
    }
    return 1;
}

int Stamp(const char* path, const AecgCodeStamp& stamp, std::string* why)
{
    if (!path)
        return Refuse(why, "no file named");
    return StampAecgDocument(path, stamp, why) ? 1 : 0;
}

} // namespace

std::string CurrentAecgCodeKey()
{
    // The setting is read at each call, so a changed key applies from the next call on.
    return CSystemSettingStore::AecgCodeKey.empty() ? std::string(kDefaultAecgCodeKey)
                                                    : CSystemSettingStore::AecgCodeKey;
}

int ComputeAecgCode(const char* path, char* code80, const std::string& key, std::string* why)
{
    CXmlTree doc;
    // Testing code80 first avoids parsing a file, possibly a very large one, whose result could
    // not be delivered.
    if (!code80 || !LoadAecg(path, doc, why))
        return 0;
    return ComputeCode(doc, code80, key, why);
}

int ComputeAecgCode(const char* path, char* code80)
{
    return ComputeAecgCode(path, code80, CurrentAecgCodeKey());
}

int ComputeAecgCode(const CAecgDocument& document, char* code80, const std::string& key, std::string* why)
{
    if (!document.IsLoaded())
        return Refuse(why, document.Problem());
    return ComputeCode(document.Xml(), code80, key, why);
}

int ReadAecgCode(const char* path, char* code80, std::string* why)
{
    CXmlTree doc;
    if (!code80 || !LoadAecg(path, doc, why))
        return 0;
    return ReadCode(doc, code80, why);
}

int VerifyAecgCode(const char* path, const std::string& key, std::string* why)
{
    CXmlTree doc;
    if (!LoadAecg(path, doc, why))
        return 0;
    return VerifyCode(doc, key, why, nullptr);
}

int VerifyAecgCode(const CAecgDocument& document, const std::string& key, std::string* why, AecgCodeFault* fault)
{
    if (!document.IsLoaded()) {
        // VerifyCode is not reached for an unloaded document, so its fault has to be set here.
        if (fault)
            *fault = AecgCodeFault::NotLoaded;
        return Refuse(why, document.Problem());
    }
    return VerifyCode(document.Xml(), key, why, fault);
}

int VerifyAecgCode(const char* path)
{
    return VerifyAecgCode(path, CurrentAecgCodeKey());
}

int WriteAecgCode(const char* path, const char* code, std::string* why)
{
    // A null or empty code is refused before the file is touched.
    if (!code || !*code)
        return Refuse(why, "no integrity code to write");
    AecgCodeStamp stamp;
    stamp.code = code;
    return Stamp(path, stamp, why);
}

int StampAecgCode(const char* path, const std::string& key, std::string* why)
{
    AecgCodeStamp stamp;
    stamp.key = key;
    return Stamp(path, stamp, why);
}

int StampAecgCode(const char* path)
{
    return StampAecgCode(path, CurrentAecgCodeKey());
}

bool AddCaseInformation(const std::string& path, std::string* why)
{
    AecgCodeStamp stamp;
    // With storeCode off, the stamp adds the element and leaves out the code, so no key is set
    // either.
    stamp.storeCode = false;
    stamp.addCaseInformation = true;
    return Stamp(path.c_str(), stamp, why) == 1;
}

int StampAecgFile(const std::string& path, const std::string& key, size_t limit, std::string* why,
                  const AecgStampCheck& check)
{
    AecgCodeStamp stamp;
    stamp.key = key;
    // Unlike StampAecgCode, this asks for a missing caseinformation to be added, and it passes on
    // the caller's size limit and check.
    stamp.addCaseInformation = true;
    stamp.limit = limit;
    stamp.check = check;
    return Stamp(path.c_str(), stamp, why);
}

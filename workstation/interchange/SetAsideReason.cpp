#include "workstation/interchange/SetAsideReason.h"

#include <algorithm>
#include <cctype>

namespace {

// How a kind's detail stands beside its words.
enum class DetailUse {
    None,    // the words say all a user can act on
    Alone,   // the words only point to the log; the detail is the reason
    Tail,    // the detail begins with a clause naming the kind, as the words do
    Bracket, // the detail says what the words do not
};

struct FaultText {
    ImportFault fault;
    const char* key;
    DetailUse use;
};

constexpr FaultText kFaultTexts[] = {
    {ImportFault::Other, "IDS_TXT_IMPORTWHY1", DetailUse::Alone},
    {ImportFault::Unreadable, "IDS_TXT_IMPORTWHY2", DetailUse::Bracket},
    {ImportFault::TooLarge, "IDS_TXT_IMPORTWHY3", DetailUse::Bracket},
    {ImportFault::NotXml, "IDS_TXT_IMPORTWHY4", DetailUse::None},
    {ImportFault::CutShort, "IDS_TXT_IMPORTWHY5", DetailUse::Tail},
    {ImportFault::NotAecg, "IDS_TXT_IMPORTWHY6", DetailUse::Tail},
    {ImportFault::NoCode, "IDS_TXT_IMPORTWHY7", DetailUse::None},
    {ImportFault::CodeMismatch, "IDS_TXT_IMPORTWHY8", DetailUse::None},
    {ImportFault::Incomplete, "IDS_TXT_IMPORTWHY9", DetailUse::Bracket},
    {ImportFault::PatientData, "IDS_TXT_IMPORTWHY10", DetailUse::Bracket},
    {ImportFault::Waveform, "IDS_TXT_IMPORTWHY11", DetailUse::Bracket},
    {ImportFault::NoMemory, "IDS_TXT_IMPORTWHY12", DetailUse::None},
    {ImportFault::Download, "IDS_TXT_IMPORTWHY13", DetailUse::Tail},
    {ImportFault::Utf16, "IDS_TXT_IMPORTWHY14", DetailUse::None},
    {ImportFault::Utf32, "IDS_TXT_IMPORTWHY14", DetailUse::None},
    {ImportFault::Binary, "IDS_TXT_IMPORTWHY15", DetailUse::Tail},
    {ImportFault::Pdf, "IDS_TXT_IMPORTWHY16", DetailUse::Tail},
    {ImportFault::TooDeep, "IDS_TXT_IMPORTWHY17", DetailUse::None},
    {ImportFault::NotAFile, "IDS_TXT_IMPORTWHY18", DetailUse::None},
};

const FaultText& TextOf(ImportFault fault)
{
    for (const FaultText& text : kFaultTexts)
        if (text.fault == fault)
            return text;
    return kFaultTexts[0];
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

const char* SetAsideFaultKey(ImportFault fault)
{
    return TextOf(fault).key;
}

std::string SetAsideReason(ImportFault fault, const std::string& words, const std::string& detail, bool detailReadable)
{
    const DetailUse use = TextOf(fault).use;
    if (!detailReadable || detail.empty() || use == DetailUse::None)
        return words;
    if (use == DetailUse::Alone)
        return detail;
    const std::string lowerWords = Lower(words);
    const std::string lowerDetail = Lower(detail);
    if (lowerWords.find(lowerDetail) != std::string::npos)
        return words;
    // The detail that says the words and more stands alone.
    if (lowerDetail.starts_with(lowerWords))
        return detail;
    if (use == DetailUse::Tail) {
        const size_t colon = detail.find(": ");
        if (colon != std::string::npos && colon + 2 < detail.size())
            return words + ": " + detail.substr(colon + 2);
    }
    return words + " (" + detail + ")";
}

bool IsDetailLanguage(const std::string& languageName)
{
    return Lower(languageName) == "english";
}

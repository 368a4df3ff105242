// Every reader of XML in the system reads through the one expat tree
// builder (aecg/XmlText.h) and its bounds. The case information XML, the
// info XML beside a report, Settings.xml, DeviceParam.xml, the phrase files
// and CaseFetch's case list were parsed by TinyXML-2 with no bound: one
// element of 60,000 attributes held New Patient 11.9 s. Each reader takes
// a small document of its kind, and takes nothing of the same document
// with an element of 65 attributes or a declared entity, which the builder
// refuses. (The layering table keeps TinyXML-2 out of every reader.)

#include "casefetch/CaseList.h"
#include "platform/IniFile.h"
#include "workstation/analysis/DeviceParamXml.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/SamplingChoice.h"
#include "workstation/controls/PhraseFile.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <functional>

namespace {

// The text with `count` more attributes in the first start tag of
// `element`.
std::string WithAttributes(std::string text, const std::string& element, int count)
{
    std::string attributes;
    for (int k = 0; k < count; ++k)
        attributes += " z" + std::to_string(k) + "=\"0\"";
    const size_t at = text.find("<" + element);
    EXPECT_NE(at, std::string::npos) << element;
    text.insert(at + 1 + element.size(), attributes);
    return text;
}

// The text with a document type that declares an entity, after its XML
// declaration when it has one.
std::string WithEntity(std::string text, const std::string& root)
{
    const size_t declaration = text.starts_with("<?xml") ? text.find("?>") + 2 : 0;
    text.insert(declaration, "<!DOCTYPE " + root + " [<!ENTITY e \"x\">]>");
    return text;
}

struct Reader {
    const char* what;
    std::string root;    // the document's root element
    std::string text;    // a small document the reader takes
    std::string element; // the element given the attributes (it holds none)
    // Reads the document from the file and says whether it took it.
    std::function<bool(const std::string& path, const std::string& text)> reads;
};

} // namespace

TEST(XmlReaders, EveryReaderTakesWhatTheBuilderTakesAndNothingElse)
{
    TempFolder temp;
    const SYSTEMTIME now {2024, 5, 3, 2, 10, 0, 0, 0};
    const std::string caseInfo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo>\n    <Name>Li</Name>\n    "
                                 "<CaseID>0000007</CaseID>\n</CaseInfo>\n";
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, "1 2 3 4");
    const std::vector<Reader> readers = {
        {"the case information at New Patient", "CaseInfo", caseInfo, "Name",
         [&](const std::string& path, const std::string&) {
             CASE_INFO record;
             AcquisitionPlan plan;
             std::array<std::string, 4> items;
             return ReadCaseInfoXml(path, record, plan, items, now) == 1 && record.CaseName == "Li";
         }},
        {"the case ID of a report", "CaseInfo", caseInfo, "CaseID",
         [](const std::string& path, const std::string&) { return GetCaseIdFromXml(path) == "0000007"; }},
        {"the info XML of a report brought up to date", "CaseInfo", caseInfo, "Name",
         [](const std::string& path, const std::string&) {
             return ExportDataXml(path, CASE_INFO(), "sinus rhythm", nullptr, nullptr, nullptr, false) == 1 &&
                    ReadText(path).find("<Conclusion>sinus rhythm</Conclusion>") != std::string::npos;
         }},
        {"the info companion of an imported file", "otherparam",
         "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<otherparam><caseName>Li</caseName></otherparam>\n", "caseName",
         [](const std::string& path, const std::string&) {
             CASE_INFO record;
             return ReadImportedCaseInfo(path, record) == 1 && record.CaseName == "Li";
         }},
        {"an aECG document", "AnnotatedECG", MiniAecg(leads), "family",
         [](const std::string& path, const std::string&) {
             CAecgDocument document;
             return document.Load(path);
         }},
        {"Settings.xml", "Settings", "<Settings><nChanSmpTime>20</nChanSmpTime></Settings>", "nChanSmpTime",
         [&](const std::string&, const std::string& text) {
             TempFolder::WriteFile(temp.Path() + "/Settings.ini", "");
             return ReadSamplingChoice(CIniFile(temp.Path() + "/Settings.ini"), text, 0, false).wilsonSeconds == 20;
         }},
        {"DeviceParam.xml", "Data", "<Data><Lead12 HR=\"72\" Diagnose=\"sinus rhythm\"/></Data>", "Data",
         [](const std::string& path, const std::string&) {
             ECG_PARAM_INFO info;
             ReadDiagnosisXml(path, info);
             return info.HR == "72";
         }},
        {"a phrase file", "WORD", "<WORD><Data><Item val=\"sinus rhythm\"/></Data></WORD>", "Data",
         [](const std::string&, const std::string& text) {
             PhraseDocument doc;
             return ParsePhraseText(text, doc) == PhraseFileStatus::Ok && doc.items.size() == 1;
         }},
        {"CaseFetch's case list", "case_list",
         "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<case_list><information><name>Li</name></information></case_list>",
         "information",
         [](const std::string& path, const std::string&) {
             CaseInformation cases[2] {};
             return casefetch::ReadCaseListFile(path.c_str(), cases, 2) == 1 && std::string(cases[0].name) == "Li";
         }},
    };
    const std::string path = temp.Path() + "/document.xml";
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        WriteText(path, reader.text);
        EXPECT_TRUE(reader.reads(path, reader.text)) << "the document itself";
        // 64 attributes are taken.
        const std::string most = WithAttributes(reader.text, reader.element, 64);
        WriteText(path, most);
        EXPECT_TRUE(reader.reads(path, most)) << "64 attributes";
        for (const auto& [kind, bad] : {std::pair {"65 attributes", WithAttributes(reader.text, reader.element, 65)},
                                        std::pair {"an entity declared", WithEntity(reader.text, reader.root)}}) {
            SCOPED_TRACE(kind);
            WriteText(path, bad);
            EXPECT_FALSE(reader.reads(path, bad));
            // A file the reader refused is left as it was.
            EXPECT_EQ(ReadText(path), bad);
        }
    }
}

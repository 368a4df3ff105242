// The SAECG page of a case folder, as report_case and the quick print draw
// it: a case without the Frank recording printed the measures of an
// average of no beat (QRS 0 ms, fQRSd and LAS40 199 ms, RMS40 0 uV) and a
// verdict on them. Where nothing was measured its table prints no value.
#include "platform/tests/TempFolder.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using box_test::RecordingDC;

// The texts on the line of the table's row labelled `label`: the value
// beside it (an empty text when none was printed). Empty when no such row.
std::vector<std::string> RowValues(const RecordingDC& dc, const std::string& label)
{
    std::vector<std::string> values;
    for (const RecordingDC::Text& text : dc.texts) {
        if (text.text != label)
            continue;
        for (const RecordingDC::Text& other : dc.texts)
            if (&other != &text && other.y == text.y)
                values.push_back(other.text);
    }
    return values;
}

std::string PageLabel(const char* key, const char* english)
{
    const std::string text = EnglishPageText(key);
    return text.empty() ? english : text;
}

} // namespace

TEST(SaecgPage, PrintsOnlyTheMeasuresItsCaseRecorded)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    const ModulePageDrawer* drawer = registry.PageDrawer("saecg");
    ASSERT_NE(drawer, nullptr);
    const struct {
        const char* key;
        const char* english;
    } measures[] = {{"IDS_TXT_133", "QRSd"},  {"IDS_TXT_134", "fQRSd"}, {"IDS_TXT_135", "LAS40"},
                    {"IDS_TXT_136", "RMS40"}, {"IDS_TXT_137", "Noise"}, {"IDS_TXT_138", "Late potentials"}};
    TempFolder folder;
    for (const bool frank : {true, false}) {
        SCOPED_TRACE(frank ? "with the Frank recording" : "without the Frank recording");
        ModuleCaseSource source;
        source.caseFolder = MakeAnalysedCase(folder, frank ? "0000001" : "0000002", 12, frank);
        ASSERT_FALSE(source.caseFolder.empty());
        source.leadCount = 3;
        RecordingDC dc;
        ASSERT_TRUE(drawer->draw(dc, ReportRect {0, 0, 4950, 7008}, source, 0));
        for (const auto& measure : measures) {
            const std::vector<std::string> values = RowValues(dc, PageLabel(measure.key, measure.english));
            ASSERT_EQ(values.size(), 1u) << measure.english;
            EXPECT_EQ(values[0].empty(), !frank) << measure.english << ": \"" << values[0] << "\"";
        }
        // What holds without a measure stays: the filter and the count.
        const std::vector<std::string> filter = RowValues(dc, PageLabel("IDS_TXT_139", "Filter"));
        ASSERT_EQ(filter.size(), 1u);
        EXPECT_FALSE(filter[0].empty());
        const std::vector<std::string> averaged = RowValues(dc, PageLabel("IDS_TXT_140", "Beats averaged"));
        ASSERT_EQ(averaged.size(), 1u);
        if (!frank)
            EXPECT_EQ(averaged[0], "0");
        else
            EXPECT_NE(averaged[0], "0");
    }
}

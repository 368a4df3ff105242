// Both engines, the workstation's through its re-analysis driver and the
// cart's, on one table of real recordings with leads without signal (held
// at mid-scale) and with a wander in every lead. Every value every output
// road gives is checked against the leads it is drawn from: a value drawn
// from a lead without signal must be none, the record of such a lead must
// be empty, and the statements are those of the unchanged recording whose
// rules read none of those leads. The roads are taken from the code's own
// lists (rows, columns, cells, elements, fields); a road added to one of
// them fails here until it says which leads its value is drawn from.
#include "tools/tests/support/EngineRoads.h"

#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/report/ReportFieldTexts.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/review/ReviewModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using namespace roads;

namespace {

// --- The workstation: reanalyse_case, then every road reads its files ---

// The review's lists of the case (parameters, measurement table, advice,
// data table).
void ReviewRoads(const CReviewModel& review, Outcome& o)
{
    ASSERT_EQ(CReviewModel::kParamRows, 16) << "a parameter row was added: say which leads it is drawn from";
    ASSERT_EQ(CReviewModel::kAdviceRows, 13) << "an advice row was added: say which leads it is drawn from";
    ASSERT_EQ(CReviewModel::kGlobalRows, 12) << "a data-table row was added: say which leads it is drawn from";
    for (int lead = 0; lead < kLeads; ++lead) {
        for (int row = 0; row < CReviewModel::kParamRows; ++row) {
            // Rows 0-6 global intervals, 7-9 the axes, 10-15 the lead's own.
            const Leads read = row <= 6 ? kNone : row <= 9 ? kPlane : Leads {lead};
            o.roads.push_back({"review parameter " + std::to_string(row) + " of lead " + std::to_string(lead),
                               review.ParamValue(row, lead),
                               {read}});
        }
        const std::vector<std::string> cells = review.MeasureRow(lead);
        ASSERT_EQ(cells.size(), static_cast<size_t>(CReviewModel::kTableColumns));
        for (size_t c = 1; c < cells.size(); ++c) // 0: the lead's name
            o.roads.push_back(
                {"review measurement " + std::to_string(c) + " of lead " + std::to_string(lead), cells[c], {{lead}}});
    }
    const std::vector<CReviewModel::AdviceRow> advice = review.AdviceRows(AbnormalThresholds {});
    for (size_t row = 0; row < advice.size(); ++row) {
        std::vector<Leads> parts = {row <= 6 ? kNone : kPlane};
        if (row == 10)
            parts = {{V5}, {V1}}; // R(V5)/S(V1)
        else if (row == 11 || row == 12)
            parts = {{V1, V5}}; // R(V5)+S(V1), R(V1)+S(V5)
        o.roads.push_back({"review advice " + std::to_string(row), advice[row].value, parts});
    }
    const std::vector<std::string> data = review.GlobalValues();
    for (size_t row = 0; row < data.size(); ++row)
        o.roads.push_back({"review data " + std::to_string(row), data[row], {row >= 9 ? kPlane : kNone}});
}

// The 12-lead page's (and its PDF's) measurement table, labels as keys.
void PageRoads(const CReviewModel& review, Outcome& o)
{
    EcgTableInput input;
    input.global = review.m_global;
    input.leads = review.m_leadMeasures.data();
    input.lengthSeconds = 10;
    input.text = [](const std::string& key) { return key; };
    const EcgMeasurementTable table = BuildEcgMeasurementTable(input);
    const std::map<std::string, std::vector<Leads>> reads = {
        {"IDS_TXT_448", {kNone}},   {"IDS_TXT_170", {kNone}},  {"IDS_TXT_171", {kNone}},  {"IDS_TXT_172", {kNone}},
        {"IDS_TXT_173", {kNone}},   {"IDS_TXT_174", {kNone}},  {"IDS_TXT_175", {kNone}},  {"IDS_TXT_176", {kNone}},
        {"IDS_TXT_177", {kNone}},   {"IDS_TXT_178", {kPlane}}, {"IDS_TXT_179", {kPlane}}, {"IDS_TXT_180", {kPlane}},
        {"RV5/SV1:", {{V5}, {V1}}}, {"RV5+SV1:", {{V5, V1}}},
    };
    for (const EcgTableCell* column : {table.left, table.right}) {
        for (int row = 0; row < 7; ++row) {
            const EcgTableCell& cell = column[row];
            const auto it = reads.find(cell.label);
            if (it == reads.end()) {
                ADD_FAILURE() << "page cell " << cell.label << ": say which leads it is drawn from";
                continue;
            }
            o.roads.push_back({"page " + cell.label, cell.value, it->second});
        }
    }
}

// The case-information XML export: every element with a unit.
void ExportRoads(const CReviewModel& review, const std::string& folder, Outcome& o)
{
    std::vector<int> ints(static_cast<size_t>(kLeads) * kLeadMeasureInts);
    for (int k = 0; k < kLeads; ++k) {
        uint8_t bytes[LeadMeasure::kSize];
        review.m_leadMeasures[static_cast<size_t>(k)].Encode(bytes);
        std::memcpy(ints.data() + static_cast<size_t>(k) * kLeadMeasureInts, bytes, sizeof bytes);
    }
    const std::string xml = folder + "/export_info.xml";
    ASSERT_EQ(ExportDataXml(xml, CASE_INFO {}, review.m_conclusion, ints.data(), &review.m_global, nullptr, false), 1);
    const std::map<std::string, Leads> reads = {
        {"HeartRate", kNone},   {"PRInterval", kNone}, {"PAxis", kPlane},      {"QRSAxis", kPlane},
        {"TAxis", kPlane},      {"QTInterval", kNone}, {"QTcInterval", kNone}, {"PDuration", kNone},
        {"QRSDuration", kNone}, {"TDuration", kNone},  {"RV5", {V5}},          {"RV1", {V1}},
        {"SV5", {V5}},          {"SV1", {V1}},
    };
    const std::string text = ReadFile(xml);
    const std::regex element(R"(<([A-Za-z][\w-]*) Unit="[^"]*"\s*(/>|>([^<]*)</\1>))");
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it) {
        ++found;
        const std::string name = (*it)[1];
        const auto read = reads.find(name);
        if (read == reads.end()) {
            ADD_FAILURE() << "export element " << name << ": say which leads it is drawn from";
            continue;
        }
        o.roads.push_back({"export " + name, (*it)[3], {read->second}});
    }
    EXPECT_EQ(found, static_cast<int>(reads.size()));
}

// The report forms' fields.
void ReportFieldRoads(const CReviewModel& review, const CasePaths& paths, Outcome& o)
{
    CASE_INFO info;
    info.SampleFasion = "10";
    ReportFieldContext context;
    context.currentCase = &info;
    context.paths = &paths;
    std::vector<std::string> fields;
    BuildReportFieldTexts(fields, info, review.m_conclusion, -1, review.m_leadMeasures.data(), &review.m_global, 12,
                          context);
    ASSERT_EQ(fields.size(), 59u) << "a report field was added: say which leads it is drawn from";
    // 33-35 the axes, 36 the three of them; 44-47 R(V5), R(V1), S(V5),
    // S(V1); 48, 49 their sums; 50-52 pairs of them. The others are the
    // patient's entries and the global values.
    const std::map<size_t, std::vector<Leads>> reads = {
        {33, {kPlane}},     {34, {kPlane}},   {35, {kPlane}},     {36, {kPlane, kPlane, kPlane}},
        {44, {{V5}}},       {45, {{V1}}},     {46, {{V5}}},       {47, {{V1}}},
        {48, {{V5, V1}}},   {49, {{V1, V5}}}, {50, {{V5}, {V1}}}, {51, {{V5}, {V1}}},
        {52, {{V5}, {V1}}},
    };
    for (size_t f = 0; f < fields.size(); ++f) {
        const auto it = reads.find(f);
        o.roads.push_back({"report field " + std::to_string(f), fields[f],
                           it == reads.end() ? std::vector<Leads> {kNone} : it->second});
    }
}

Outcome RunWorkstation(const std::vector<int16_t>& samples, const TempFolder& scratch)
{
    Outcome o;
    const std::string folder = scratch.Path() + "/ws";
    fs::create_directories(folder);
    std::ofstream(folder + "/ecg.kdx", std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    const std::string line = RunDriver({REANALYSE_CASE_PATH, folder, "12"}, scratch.Path());
    std::map<std::string, std::string> pairs = Pairs(line);
    o.statements = Codes(pairs["Statements"]);
    o.pWaveFound = pairs["PR"] != "0";
    DriverRoads(pairs, "workstation", o);

    const CasePaths paths = MakeCasePaths(folder);
    CReviewModel review;
    EXPECT_TRUE(review.Open(paths, kLeads, ReviewSettings {}));
    EXPECT_EQ(review.State(), DiagnosisState::Loaded);
    for (int k = 0; k < kLeads; ++k) {
        uint8_t bytes[LeadMeasure::kSize] = {};
        review.m_leadMeasures[static_cast<size_t>(k)].Encode(bytes);
        bool any = false;
        for (uint8_t b : bytes)
            any = any || b != 0;
        o.measured.push_back(any);
    }
    // The diagnosis file's own axes, as every page reads them (0: none).
    for (const auto& [name, tenths] : {std::pair {"P", review.m_global.m_nPAxis},
                                       {"QRS", review.m_global.m_nQRSAxis},
                                       {"T", review.m_global.m_nTAxis}})
        o.roads.push_back(
            {std::string("diagnosis file ") + name + " axis", tenths == 0 ? "" : std::to_string(tenths), {kPlane}});
    ReviewRoads(review, o);
    PageRoads(review, o);
    ExportRoads(review, folder, o);
    ReportFieldRoads(review, paths, o);
    return o;
}

// --- The table ---

std::vector<int16_t> ReadRecording()
{
    const std::string bytes = ReadFile(std::string(RECORDINGS_DIR) + "/001/ecg.kdx");
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

struct EngineRun {
    const char* name;
    std::function<Outcome(const std::vector<int16_t>&, const TempFolder&)> run;
};

struct Row {
    const char* what;
    Leads withoutSignal;
    std::function<void(std::vector<int16_t>&)> change;
    // Per engine: the statements of the unchanged recording that stay
    // (their rules read none of the leads without signal) and those that
    // go (they read one). Empty for a row without such leads.
    std::map<std::string, std::pair<std::set<int>, std::set<int>>> statements;
};

void HoldAtMidScale(std::vector<int16_t>& samples, const Leads& leads)
{
    for (size_t f = 0; f < samples.size() / kLeads; ++f)
        for (int k : leads)
            samples[f * kLeads + static_cast<size_t>(k)] = kMidScale;
}

const Leads kLimbs = {I, II, III, aVR, aVL, aVF};
const Leads kChest = {V1, V2, V3, V4, V5, V6};

} // namespace

TEST(LeadsWithoutSignal, NoRoadOfEitherEngineGivesAValueFromThem)
{
    if (std::string(RECORDINGS_DIR).empty() || !fs::exists(std::string(RECORDINGS_DIR) + "/001/ecg.kdx"))
        GTEST_SKIP() << "the shared recordings are not beside the checkout";
    const std::vector<int16_t> recording = ReadRecording();
    ASSERT_EQ(recording.size(), static_cast<size_t>(10000) * kLeads);

    const EngineRun engines[] = {{"workstation", RunWorkstation},
                                 {"cart", [](const std::vector<int16_t>& s, const TempFolder& t) {
                                      return RunCartEngine(s, t.Path(), CART_ANALYSE_CASE_PATH, CART_DIR);
                                  }}};
    // Record 001: sinus bradycardia, a leftward axis and ST depression in
    // II, III and aVF (the workstation; the cart, analysing from lead 10 by
    // its factory settings, sees a normal axis, an abnormal T in aVF and a
    // mild ST depression of the limb leads, 98). The cart's sinus P
    // (statement 0, and with it sinus bradycardia, 12) reads II and aVR and
    // wants upright P waves in two of I, aVF, V5 and V6 (upright: no negative
    // P part). aVF's P ends in a real negative lobe: in each of the 7 whole
    // beats it lies 10-21 uV below the PR segment and 11-27 uV below the level
    // before the P. The cart measures a lead from its single sample 20 ms
    // before the lead's QRS onset and counts a P part from 200 uV ms; this
    // lobe sits on that bar (199-263 uV ms against the PR segment's mean), so
    // moving that sample by one or two frames turns the P biphasic or upright
    // whichever lead the fiducials come from. With the chest leads held the
    // fiducials come from I, the sample is 2.5 counts above the PR mean and
    // aVF reads {52, -22} uV over {53, 22} ms (a negative part of 370 uV ms):
    // only I is left upright, so no sinus P is stated. (Fiducials from II put
    // the sample 3 counts below the mean and read 70 uV upright: the cart's
    // own measurement of a borderline wave.)
    const Row rows[] = {
        {"the limb leads held at mid-scale",
         kLimbs,
         [](std::vector<int16_t>& s) { HoldAtMidScale(s, kLimbs); },
         {{"workstation", {{}, {12, 23, 96}}}, {"cart", {{}, {0, 12, 22, 98, 119, 126}}}}},
        {"the chest leads held at mid-scale",
         kChest,
         [](std::vector<int16_t>& s) { HoldAtMidScale(s, kChest); },
         {{"workstation", {{23, 96}, {12}}}, {"cart", {{22, 98, 119, 126}, {0, 12}}}}},
        {"a 0.3 Hz wander of 1 mV in every lead",
         {},
         [](std::vector<int16_t>& s) {
             for (size_t f = 0; f < s.size() / kLeads; ++f)
                 for (int k = 0; k < kLeads; ++k)
                     s[f * kLeads + static_cast<size_t>(k)] = static_cast<int16_t>(std::lround(
                         s[f * kLeads + static_cast<size_t>(k)] + 444.44 * std::sin(2 * M_PI * 0.3 * f / 1000.0)));
         },
         {}},
    };

    std::map<std::string, Outcome> unchanged;
    for (const EngineRun& engine : engines) {
        TempFolder scratch;
        unchanged[engine.name] = engine.run(recording, scratch);
    }
    for (const Row& row : rows) {
        std::vector<int16_t> samples = recording;
        row.change(samples);
        for (const EngineRun& engine : engines) {
            SCOPED_TRACE(::testing::Message() << engine.name << ", " << row.what);
            TempFolder scratch;
            const Outcome o = engine.run(samples, scratch);
            ASSERT_EQ(o.measured.size(), static_cast<size_t>(kLeads));
            for (int k = 0; k < kLeads; ++k)
                EXPECT_EQ(o.measured[static_cast<size_t>(k)], row.withoutSignal.count(k) == 0)
                    << "record of lead " << k;
            int checked = 0;
            for (const RoadValue& v : o.roads) {
                const std::vector<std::string> parts =
                    v.parts.size() > 1 ? Split(v.text, '/') : std::vector<std::string> {v.text};
                ASSERT_EQ(parts.size(), v.parts.size()) << v.road << ": " << v.text;
                for (size_t p = 0; p < parts.size(); ++p) {
                    bool fromWithout = false;
                    for (int k : v.parts[p])
                        fromWithout = fromWithout || row.withoutSignal.count(k) != 0;
                    if (!fromWithout)
                        continue;
                    ++checked;
                    EXPECT_TRUE(IsNone(parts[p])) << v.road << " gives \"" << v.text << "\" from a lead without signal";
                }
            }
            if (!row.withoutSignal.empty()) {
                EXPECT_GT(checked, 0);
            }
            // A wave found in no lead has no axis.
            for (const RoadValue& v : o.roads) {
                if (v.road.find(" P axis") != std::string::npos && !o.pWaveFound) {
                    EXPECT_TRUE(IsNone(v.text)) << v.road << " without a P wave";
                }
            }
            if (row.statements.empty())
                continue;
            const auto& [stay, go] = row.statements.at(engine.name);
            std::set<int> both = stay;
            both.insert(go.begin(), go.end());
            EXPECT_EQ(unchanged[engine.name].statements, both) << "the unchanged recording's statements";
            EXPECT_EQ(o.statements, stay);
        }
    }
}

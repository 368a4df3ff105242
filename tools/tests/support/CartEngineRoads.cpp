/*
 * Takes one recording through the cart's analysis twice, in this process and through a driver
 * program reading the same case file, and gathers the values of both into one Outcome. The
 * in-process run fills the per-lead flags, the axes and the table rows; the driver's printed line
 * then gives the statements, the P wave flag and further roads. Both runs start from the same base
 * path, so the samples have to be on disk before either begins.
 */
#include "tools/tests/support/EngineRoads.h"

#include "cart/analysis/CaseResult.h"
#include "cart/base/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace roads {

// Mismatches are reported through EXPECT and ADD_FAILURE, which do not leave the function, so the
// caller gets an Outcome even when the analysis failed and its test is already marked as failed.
Outcome RunCartEngine(const std::vector<int16_t>& samples, const std::string& scratch, const std::string& driverPath,
                      const std::string& cartFolder)
{
    Outcome o;
    const std::string folder = scratch + "/cart";
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/20260101120000";
    std::vector<int16_t> centred(samples.size());
    // The case file holds samples around zero: 2048 becomes 0, 2148 becomes 100 and 1948 becomes
    // -100.
    for (size_t i = 0; i < samples.size(); ++i)
        centred[i] = static_cast<int16_t>(samples[i] - kMidScale);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the analysis opens the file. Each sample takes two bytes.
    std::ofstream(base + ".ecg", std::ios::binary)
        .write(reinterpret_cast<const char*>(centred.data()), static_cast<std::streamsize>(centred.size() * 2));

    // The cart's factory settings, as its review and the driver interpret.
    const DeviceSettings factory;
    ResultSettings settings;
    settings.firstLead = factory.analylead;
    settings.bradycardia = factory.analybrady;
    settings.tachycardia = factory.analytachg;
    settings.arrhythmia = factory.analyarrhythmia != 0;
    settings.conclusionFile = cartFolder + "/conclusion.en";
    CaseResult result;
    EXPECT_EQ(AnalyseAndInterpretCase(base, settings, ResultPatient {}, result), kAnalysisOk);
    EXPECT_TRUE(result.haveResult);
    for (int k = 0; k < kLeads; ++k)
        o.measured.push_back(LeadMeasured(result.app.lead[k]));
    const EcgGlobalMeasure& g = result.app.global;
    for (const auto& [name, tenths] : {std::pair {"P", g.pAxis}, {"QRS", g.qrsAxis}, {"T", g.tAxis}})
        o.roads.push_back({std::string("cart result ") + name + " axis", AxisText(tenths, ""), {kPlane}});

    // Keys must match the table's labels exactly, padding included. The outer list has one lead
    // set per printed part: R(V5)/S(V1) prints two values, each from its own lead, while
    // R(V5)+S(V1) is a single value drawn from both.
    const std::map<std::string, std::vector<Leads>> reads = {
        {"HR              [bpm]:", {kNone}},      {"PR Interval     [ms ]:", {kNone}},
        {"P Duration      [ms ]:", {kNone}},      {"QRS Duration    [ms ]:", {kNone}},
        {"T Duration      [ms ]:", {kNone}},      {"QT/QTc        [ms ]:", {kNone}},
        {"QTcH             [ms ]:", {kNone}},     {"QTcFra           [ms ]:", {kNone}},
        {"QTcFri           [ms ]:", {kNone}},     {"P/QRS/T Axis    [deg]:", {kPlane, kPlane, kPlane}},
        {"R(V5)/S(V1)     [mV ]:", {{V5}, {V1}}}, {"R(V5)+S(V1)     [mV ]:", {{V5, V1}}},
        {"Cornell Voltage [mV  ]:", {{aVL, V3}}}, {"Cornell Product [mVms]:", {{aVL, V3}}},
    };
    // Labels and rows get the same function, which hands each key back unchanged, so a row begins
    // with the label that is cut off it below.
    const auto label = [](const char* key) { return std::string(key); };
    const std::vector<std::string> labels = MeasurementLabels(true, label);
    const std::vector<std::string> rows = MeasurementRows(g, result.app.lead, 1, true, label);
    EXPECT_EQ(labels.size(), rows.size());
    // Bounded by both sizes, so a count mismatch is reported above without reading past the
    // shorter list.
    for (size_t r = 0; r < labels.size() && r < rows.size(); ++r) {
        if (labels[r].empty())
            continue;
        // A row added to the table fails here until its leads are entered in the map.
        const auto it = reads.find(labels[r]);
        if (it == reads.end()) {
            ADD_FAILURE() << "cart table row " << labels[r] << ": say which leads it is drawn from";
            continue;
        }
        o.roads.push_back({"cart table " + labels[r], rows[r].substr(labels[r].size()), it->second});
    }

    const std::string line = RunDriver({driverPath, base}, scratch);
    std::map<std::string, std::string> pairs = Pairs(line);
    o.statements = Codes(pairs["Statements"]);
    o.pWaveFound = pairs["PR"] != "0";
    // The driver's statements are those of the analysis beside it.
    std::set<int> inProcess;
    // A statement's code is its index in the flags: flags 3 and 17 set must match a driver list of
    // "3,17".
    for (int s = 0; s < kStatementCount; ++s)
        if (result.statementFlags[s] != 0)
            inProcess.insert(s);
    EXPECT_EQ(o.statements, inProcess);
    DriverRoads(pairs, "cart", o);
    return o;
}

} // namespace roads

/*
 * Runs a driver program and turns the line it prints into values that tests can compare. RunDriver
 * returns that line, Pairs cuts it into names and values, and from these Codes reads the statement
 * list while DriverRoads attaches to the other values the leads they are drawn from. A driver that
 * cannot start or does not end is recorded as a test failure and yields an empty line, which Pairs
 * turns into an empty map.
 */
#include "tools/tests/support/EngineRoads.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace roads {

// None: no digit once the units are taken away ("--", "-- mV", "").
bool IsNone(std::string text)
{
    for (const char* unit : {"IDS_UNIT_GAIN", "mV", "\xC2\xB0"})
        for (size_t at = text.find(unit); at != std::string::npos; at = text.find(unit))
            text.erase(at, std::strlen(unit));
    // A measured zero is still a value: "0.00 mV" returns false, while "--/--" returns true.
    for (char c : text)
        if (c >= '0' && c <= '9')
            return false;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline gives no last part after a closing separator, so it is added here: "1.20/" yields
    // "1.20" and "". An empty text yields no parts at all.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::map<std::string, std::string> Pairs(const std::string& line)
{
    std::map<std::string, std::string> pairs;
    // The conclusion is cut off first because its words would otherwise be split at spaces like
    // the pairs. Without one, find returns npos and the whole line is kept.
    const std::string head = line.substr(0, line.find(" Conclusion="));
    std::istringstream in(head);
    std::string item;
    while (in >> item) {
        // Splits at the first '=', so a value may contain another. Items without one are dropped,
        // and a repeated name keeps its last value.
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            pairs[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return pairs;
}

// Empty entries are skipped and duplicates merge: "17,3,,3" gives {3, 17}. An entry that does not
// start with a number makes std::stoi throw.
std::set<int> Codes(const std::string& list)
{
    std::set<int> codes;
    for (const std::string& code : Split(list, ','))
        if (!code.empty())
            codes.insert(std::stoi(code));
    return codes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The output file names are fixed, so drivers running at the same time need separate scratch
// folders.
std::string RunDriver(const std::vector<std::string>& argv, const std::string& scratch)
{
    CChildProcess child;
    const std::string out = scratch + "/driver.out";
    std::string error;
    if (!child.Start(argv, &error, ChildOutputFiles {out, scratch + "/driver.err"})) {
        ADD_FAILURE() << argv[0] << ": " << error;
        return {};
    }
    int code = -1;
    // The driver has four minutes; one still running then is stopped before returning.
    if (!child.Wait(240000, &code)) {
        child.Stop();
        ADD_FAILURE() << argv[0] << " did not end";
        return {};
    }
    // A nonzero exit fails the test with the driver's error output, yet its first line is still
    // returned.
    EXPECT_EQ(code, 0) << argv[0] << ": " << ReadFile(scratch + "/driver.err");
    const std::string text = ReadFile(out);
    return text.substr(0, text.find('\n'));
}

void DriverRoads(const std::map<std::string, std::string>& pairs, const std::string& engine, Outcome& o)
{
    const std::map<std::string, Leads> reads = {
        {"Beats", kNone},  {"HR", kNone},     {"PR", kNone},       {"P", kNone},      {"QRS", kNone},
        {"T", kNone},      {"QT", kNone},     {"QTc", kNone},      {"QTcH", kNone},   {"QTcFri", kNone},
        {"QTcFra", kNone}, {"PAxis", kPlane}, {"QRSAxis", kPlane}, {"TAxis", kPlane}, {"RV5", {V5}},
        {"SV1", {V1}},     {"Rhythm", kNone},
    };
    // The map is sorted, so roads are added in order of name, not in the order printed.
    for (const auto& [name, value] : pairs) {
        if (name == "Statements")
            continue;
        const auto it = reads.find(name);
        // An unlisted name is a failure, so a new driver value cannot go unchecked.
        if (it == reads.end()) {
            ADD_FAILURE() << engine << " driver prints " << name << ": say which leads it is drawn from";
            continue;
        }
        o.roads.push_back({engine + " driver " + name, value, {it->second}});
    }
}

} // namespace roads

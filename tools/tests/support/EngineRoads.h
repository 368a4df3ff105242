// What an engine's output roads give for one recording, for the tests
// that run both engines on the same recordings: each value with the leads
// it is drawn from. The cart's engine and the workstation's share names,
// so each is run from a file of its own.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace roads {

enum : int { I = 0, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };
inline constexpr int kLeads = 12;
inline constexpr int kMidScale = 2048;
using Leads = std::set<int>;
inline const Leads kNone;
inline const Leads kPlane = {I, III}; // the frontal axes are drawn from I and III

// One value of one road and the leads it is drawn from; a value made of
// parts ("1.20/0.80") names the leads of each part.
struct RoadValue {
    std::string road;
    std::string text;
    std::vector<Leads> parts;
};

// What one engine gave for one recording.
struct Outcome {
    std::vector<RoadValue> roads;
    std::vector<bool> measured; // per lead: its record holds a value
    std::set<int> statements;
    bool pWaveFound = false;
};

// None: no digit once the units are taken away ("--", "-- mV", "").
bool IsNone(std::string text);
std::vector<std::string> Split(const std::string& text, char separator);
// The name=value pairs of a driver's line before its quoted conclusion.
std::map<std::string, std::string> Pairs(const std::string& line);
std::set<int> Codes(const std::string& list);
std::string ReadFile(const std::string& path);
// Runs a driver (argument vector, no shell) with its output in `scratch`.
// Results: its first output line.
std::string RunDriver(const std::vector<std::string>& argv, const std::string& scratch);
// The pairs of a driver's line as roads (the statement list aside).
void DriverRoads(const std::map<std::string, std::string>& pairs, const std::string& engine, Outcome& o);

// The cart's analysis of 10 s of 12 leads (mid-scale 2048, as the shared
// recordings hold them) in a case under `scratch`: its result, its
// measurement table and its driver (cart_analyse_case at driverPath).
Outcome RunCartEngine(const std::vector<int16_t>& samples, const std::string& scratch, const std::string& driverPath,
                      const std::string& cartFolder);

} // namespace roads

// A host that calls the library from its own callback: every one of the
// exported functions, on every code each road tells, by a host program of
// its own (ActingHost.c) on the simulated cart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "casefetch/CaseFetch.h"
#include "platform/ChildProcess.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"

namespace fs = std::filesystem;
using cartsim::CCaseCartSide;
using cartsim::MakeSimCase;

namespace {

constexpr int kPort = 6;

// How long a call made in the callback may take: a stop waits for the
// worker, which ends within a fraction of a second (a delete's confirmation
// runs on for up to 0.8 s).
constexpr long kPromptMs = 5000;
// How long one host may take in all; one that has not ended by then hangs.
constexpr int kHostMs = 25000;

enum class Road { All, Chosen, List };

const char* RoadArgument(Road road)
{
    return road == Road::All ? "all" : road == Road::Chosen ? "chosen" : "list";
}

// Whether the road's run has ended when the host hears `code`, as the
// library's codes are described to hosts: a download of chosen cases ends
// with every code but 0 (a case stored) and 11 (progress); a listing tells
// its end (16) after 5 or 6, so only its progress comes while it runs;
// Download-all goes on after every failed try of a case and ends only when
// it cannot go on (1, 3, 8, 9) or is stopped (10).
bool EndsTheRun(Road road, int code)
{
    switch (road) {
    case Road::Chosen:
        return code != 0 && code != 11;
    case Road::List:
        return code != 11;
    case Road::All:
        return code == 1 || code == 3 || code == 8 || code == 9 || code == 10;
    }
    return true;
}

// The nine exports, as the library's version script names them.
std::vector<std::string> ExportNames()
{
    std::ifstream in(CASEFETCH_EXPORTS);
    std::vector<std::string> names;
    std::string word;
    bool global = false;
    while (in >> word) {
        if (word == "global:")
            global = true;
        else if (word == "local:")
            global = false;
        else if (global && word.size() > 1 && word.back() == ';')
            names.push_back(word.substr(0, word.size() - 1));
    }
    return names;
}

struct Scenario {
    const char* what;
    std::vector<cartsim::SimCase> cases;
    cartsim::CaseCartConfig config;
};

std::vector<Scenario> Scenarios(Road road)
{
    const cartsim::SimCase one = MakeSimCase("0001", "Li Si", "2024-03-01 09:00:00", 0.25);
    cartsim::SimCase empty = one;
    empty.ecg.clear();
    cartsim::CaseCartConfig refusing;
    refusing.refuseDelete = true;
    cartsim::CaseCartConfig garbage;
    garbage.garbage = true;
    const std::vector<cartsim::SimCase> three = {one, MakeSimCase("0002", "Wang Wu", "2024-03-05 14:07:09", 0.25),
                                                 MakeSimCase("0003", "Zhao Liu", "2024-04-01 10:00:00", 0.25)};
    const cartsim::SimCase two = MakeSimCase("0002", "Wang Wu", "2024-03-05 14:07:09", 0.25);
    switch (road) {
    case Road::Chosen:
        return {{"two cases", {one, two}, {}},
                {"a cart that refuses the delete", {one, two}, refusing},
                {"a case of no sample", {empty, two}, {}},
                {"a cart answering garbage", {one, two}, garbage}};
    case Road::All:
        return {{"a case", {one}, {}},
                {"a cart that refuses the delete", {one}, refusing},
                {"a cart answering garbage", {one}, garbage}};
    case Road::List:
        return {{"three cases", three, {}}, {"no case", {}, {}}, {"a cart answering garbage", three, garbage}};
    }
    return {};
}

// The callback has no context argument: one recorder for the process.
std::mutex g_mutex;
std::vector<int> g_heard;

void Record(int code, int)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_heard.push_back(code);
}

// What the host printed.
struct HostRun {
    bool ended = false;             // by itself, within kHostMs
    int status = -1;                // exit status, -1 for a signal
    std::vector<int> before, after; // the codes heard before and after the call
    bool called = false;
    int result = 0;
    long ms = 0;
    bool overlap = false;
    bool waited = false;
    std::string text;
};

// A group of codes of which one must follow the call.
using Choice = std::vector<int>;

std::string WaitArgument(const std::vector<Choice>& wait)
{
    if (wait.empty())
        return "-";
    std::string text;
    for (const Choice& choice : wait) {
        if (!text.empty())
            text += ',';
        for (size_t i = 0; i < choice.size(); ++i)
            text += (i ? "|" : "") + std::to_string(choice[i]);
    }
    return text;
}

// What the rules of the library give for one row.
struct Expected {
    std::vector<Choice> wait;   // codes the host waits for after the call
    std::vector<Choice> after;  // codes that follow the call by the host's end (the wait's too)
    int result = -1;            // the call's result, -1 when the rules leave it open
    std::vector<int> notAfter;  // codes that must not follow the call
    bool stopsTheRun = false;   // a stop of the road's own run while it runs
    bool tellsEveryCase = true; // false when a stop of the other kind silenced the download
};

Expected Expect(Road road, int code, const std::string& call)
{
    const bool runs = !EndsTheRun(road, code);
    const bool downloadRuns = runs && road != Road::List;
    const bool listRuns = runs && road == Road::List;
    // How each kind of run ends: a download of chosen cases (15, or a
    // failure), a listing (16, or a failure), Download-all (a failure it
    // cannot go on after); each also by the host's stop (10).
    const Choice chosenEnd = {15, 1, 6, 7, 8, 10};
    const Choice listEnd = {16, 1};
    const Choice allEnd = {1, 3, 8, 9, 10};
    // The road's run goes on to its end unless stopped; it holds the port
    // already, so its end is no 1.
    std::vector<Choice> goesOn;
    if (runs && road == Road::Chosen)
        goesOn.push_back({15, 6, 7, 8});
    if (listRuns)
        goesOn.push_back({16});
    Expected e;
    const auto also = [&](std::vector<Choice> wait) {
        wait.insert(wait.end(), goesOn.begin(), goesOn.end());
        return wait;
    };
    if (call == "StopDownloadCase" || call == "StopDownloadInformation") {
        const bool own = call == "StopDownloadCase" ? downloadRuns : listRuns;
        e.result = 0;
        if (own) {
            // A run cut short ends with 10; a list of chosen cases or a
            // listing worked off before the stop took effect, with 15 or 16.
            e.wait = {{10, 15, 16}};
            e.stopsTheRun = true;
        } else {
            // Nothing of the kind runs: nothing more is told. (A stop
            // silences the other kind's callback.)
            e.notAfter = {10};
            e.tellsEveryCase = !downloadRuns;
        }
    } else if (call == "StartDownloadCase") {
        // Refused without a code while a download runs.
        e.result = downloadRuns ? 0 : 1;
        e.wait = also({});
        if (downloadRuns)
            e.notAfter = {13, 14};
        else
            e.after = {allEnd};
    } else if (call == "StartDownloadSpecifiedCases" || call == "StartDownloadSpecifiedCasesEx") {
        e.result = downloadRuns ? 0 : 1;
        e.wait = also(downloadRuns ? std::vector<Choice> {{14}} : std::vector<Choice> {});
        if (!downloadRuns)
            e.after = {chosenEnd};
    } else if (call == "DownloadCaseInformation") {
        e.result = downloadRuns ? 0 : 1;
        if (downloadRuns)
            e.wait = also({{13}});
        else if (listRuns)
            // The listing under way is replaced: it ends (stopped, or done
            // just before), then the new one.
            e.wait = {{10, 16}, listEnd};
        else
            e.wait = {listEnd};
    } else {
        e.wait = also({});
    }
    e.after.insert(e.after.end(), e.wait.begin(), e.wait.end());
    return e;
}

// Results: true when each choice is met by a code of its own in `codes`
// (the first one not taken by an earlier choice), as the host waits.
bool Met(const std::vector<Choice>& choices, const std::vector<int>& codes)
{
    std::vector<bool> taken(codes.size(), false);
    for (const Choice& choice : choices) {
        bool found = false;
        for (size_t i = 0; i < codes.size() && !found; ++i)
            if (!taken[i] && std::find(choice.begin(), choice.end(), codes[i]) != choice.end())
                found = taken[i] = true;
        if (!found)
            return false;
    }
    return true;
}

std::string Shown(const std::vector<int>& codes)
{
    return ::testing::PrintToString(codes);
}

class ActingHostTest : public ::testing::TestWithParam<std::tuple<Road, std::string>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Ok());
        ::setenv(("CASEFETCH_COM" + std::to_string(kPort)).c_str(), sim.PortPath().c_str(), 1);
        char pattern[] = "/tmp/casefetch-acting-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    void TearDown() override
    {
        StopDownloadCase();
        StopDownloadInformation();
        sim.Stop();
        fs::remove_all(root);
    }
    void StartCart(const Scenario& scenario)
    {
        auto side = std::make_unique<CCaseCartSide>(scenario.config);
        side->cases = scenario.cases;
        sim.Start(std::move(side));
    }
    // The codes the road tells on the scenario's cart, in the order first
    // heard: a run of this process, to its end (for Download-all, until the
    // cart has no case left).
    std::vector<int> CodesTold(Road road, const Scenario& scenario)
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_heard.clear();
        }
        StartCart(scenario);
        const fs::path folder = root / "learn";
        fs::create_directories(folder / "list");
        const std::string list = (folder / "list" / "cases.xml").string();
        SpecifiedCaseInfo one {};
        one.deleteAfterDownload = 1;
        int started = 0;
        if (road == Road::All)
            started = StartDownloadCase(kPort, 0, folder.c_str(), Record);
        else if (road == Road::Chosen)
            started = StartDownloadSpecifiedCasesEx(kPort, 0, folder.c_str(), &one, 1, Record, 2);
        else
            started = DownloadCaseInformation(kPort, list.c_str(), Record, nullptr, nullptr);
        EXPECT_EQ(started, 1);
        std::vector<int> heard;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool end = false; !end && std::chrono::steady_clock::now() < deadline;) {
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                heard = g_heard;
            }
            for (const int code : heard)
                end = end || EndsTheRun(road, code) || (road == Road::All && code == 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        StopDownloadCase();
        StopDownloadInformation();
        sim.Stop();
        fs::remove_all(folder);
        std::vector<int> codes;
        for (const int code : heard)
            if (std::find(codes.begin(), codes.end(), code) == codes.end())
                codes.push_back(code);
        return codes;
    }
    HostRun RunHost(Road road, int code, const std::string& call, const std::string& wait, const fs::path& folder)
    {
        HostRun run;
        const fs::path output = folder.parent_path() / "host.txt";
        CChildProcess host;
        std::string error;
        if (!host.Start({CASEFETCH_ACTING_HOST, CASEFETCH_LIBRARY, std::to_string(kPort), folder.string(),
                         RoadArgument(road), std::to_string(code), call, wait},
                        &error, {output.string(), output.string()})) {
            ADD_FAILURE() << error;
            return run;
        }
        run.ended = host.Wait(kHostMs, &run.status);
        if (!run.ended)
            host.Stop(0);
        std::ifstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            run.text += line + "\n";
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "code") {
                int heard = 0;
                words >> heard;
                (run.called ? run.after : run.before).push_back(heard);
            } else if (kind == "call") {
                std::string name;
                words >> name >> run.result >> run.ms;
                run.called = true;
            } else if (kind == "overlap") {
                run.overlap = true;
            } else if (kind == "waited") {
                run.waited = true;
            }
        }
        return run;
    }

    // One row: the host on a fresh cart, and what the rules give checked
    // against what it heard. A failure ends this row only.
    void RunRow(Road road, const Scenario& scenario, int code, const std::string& call)
    {
        const Expected expected = Expect(road, code, call);
        const fs::path folder = root / ("row" + std::to_string(code)) / "cases";
        fs::create_directories(folder / "list");
        StartCart(scenario);
        const HostRun run = RunHost(road, code, call, WaitArgument(expected.wait), folder);
        sim.Stop();
        ASSERT_TRUE(run.ended) << "the host hung\n" << run.text;
        ASSERT_EQ(run.status, 0) << "the host ended by a signal or failed\n" << run.text;
        ASSERT_TRUE(run.called) << run.text;
        EXPECT_LT(run.ms, kPromptMs) << run.text;
        EXPECT_FALSE(run.overlap) << "two calls of the callback ran at once\n" << run.text;
        EXPECT_TRUE(run.waited) << "never heard " << WaitArgument(expected.wait) << " after the call\n" << run.text;
        if (expected.result >= 0) {
            EXPECT_EQ(run.result, expected.result) << run.text;
        }
        EXPECT_TRUE(Met(expected.after, run.after))
            << "the codes after the call meet not " << WaitArgument(expected.after) << "\n"
            << run.text;
        for (const int code : expected.notAfter)
            EXPECT_EQ(std::count(run.after.begin(), run.after.end(), code), 0) << code << "\n" << run.text;
        if (expected.stopsTheRun) {
            // Only outcomes follow a stop (the notices are dropped), and one
            // end.
            const auto isEnd = [](int c) { return c == 10 || c == 15 || c == 16; };
            ASSERT_FALSE(run.after.empty()) << run.text;
            for (const int after : run.after)
                EXPECT_TRUE(after == 0 || after == 8 || isEnd(after)) << Shown(run.after);
            EXPECT_TRUE(isEnd(run.after.back())) << Shown(run.after);
            EXPECT_EQ(std::count_if(run.after.begin(), run.after.end(), isEnd), 1) << Shown(run.after);
        }
        // Every case stored is told: 0 when the cart no longer holds
        // it, 8 when it does; no work folder stays.
        std::set<std::string> stored;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_directory() && entry.path().filename() != "list")
                ADD_FAILURE() << "left: " << entry.path();
            else if (!entry.is_directory())
                stored.insert(entry.path().stem().string());
        }
        std::vector<int> heard = run.before;
        heard.insert(heard.end(), run.after.begin(), run.after.end());
        size_t held = 0;
        sim.With<CCaseCartSide>([&](CCaseCartSide& side) { held = side.cases.size(); });
        const size_t deleted = scenario.cases.size() - held;
        if (expected.tellsEveryCase) {
            EXPECT_EQ(static_cast<size_t>(std::count(heard.begin(), heard.end(), 0)), deleted) << run.text;
            EXPECT_EQ(static_cast<size_t>(std::count(heard.begin(), heard.end(), 8)), stored.size() - deleted)
                << run.text;
        }
        fs::remove_all(folder.parent_path());
    }

    cartsim::CCartSimulator sim;
    fs::path root;
};

} // namespace

// Each row: the road started on a cart, the first hearing of one code it
// tells, and one export called in that callback. A stop there hung the
// host for good in a download of chosen cases and in a listing (the worker
// waited for the notify thread, which waited in the stop for the worker);
// a start there after a run had ended aborted the host ("Resource deadlock
// avoided"), or was refused as if the run went on. Every call returns
// promptly and no two calls of the callback overlap; a stop tells what
// became of every case and ends the run with 10; a start is refused with
// its code while a download runs, else it runs and tells its end.
TEST_P(ActingHostTest, EveryCallMadeInTheCallbackReturnsAndTellsItsOutcome)
{
    const auto& [road, call] = GetParam();
    std::set<int> covered;
    for (const Scenario& scenario : Scenarios(road)) {
        for (const int code : CodesTold(road, scenario)) {
            if (!covered.insert(code).second)
                continue;
            SCOPED_TRACE(std::string(RoadArgument(road)) + " on " + scenario.what + ", " + call + " on hearing " +
                         std::to_string(code));
            RunRow(road, scenario, code, call);
        }
    }
    EXPECT_FALSE(covered.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRoadAndExport, ActingHostTest,
                         ::testing::Combine(::testing::Values(Road::All, Road::Chosen, Road::List),
                                            ::testing::ValuesIn(ExportNames())),
                         [](const ::testing::TestParamInfo<std::tuple<Road, std::string>>& info) {
                             return std::string(RoadArgument(std::get<0>(info.param))) + "_" + std::get<1>(info.param);
                         });

// The table above holds every export the library has.
TEST(ActingHostTable, ListsTheNineExports)
{
    EXPECT_EQ(ExportNames().size(), 9u);
}

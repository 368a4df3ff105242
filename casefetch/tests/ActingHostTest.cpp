// A host that calls the library from its own callback or from a second
// thread while the callback runs, or ends its program meanwhile: every one
// of the exported functions, on every code each road tells, at every such
// moment, by a host program of its own (ActingHost.c) on the simulated cart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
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

// When the host makes its call (ActingHost.c): in the callback, on a second
// thread while the callback waits for it, or either of these while the
// other thread ends the program.
enum class Moment { Callback, Thread, ExitThread, ExitCallback };

const char* MomentArgument(Moment moment)
{
    switch (moment) {
    case Moment::Callback:
        return "callback";
    case Moment::Thread:
        return "thread";
    case Moment::ExitThread:
        return "exit-thread";
    case Moment::ExitCallback:
        return "exit-callback";
    }
    return "?";
}

const char* MomentName(Moment moment)
{
    switch (moment) {
    case Moment::Callback:
        return "InTheCallback";
    case Moment::Thread:
        return "OnASecondThread";
    case Moment::ExitThread:
        return "InTheCallbackWhileASecondThreadEnds";
    case Moment::ExitCallback:
        return "OnASecondThreadWhileTheCallbackEnds";
    }
    return "?";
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
    bool exited = false; // by an exit moment, the library ended first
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

class ActingHostBase : public ::testing::Test {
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
    HostRun RunHost(const char* road, int code, const std::string& call, const std::string& wait,
                    const fs::path& folder, const char* moment = "callback", unsigned seed = 1)
    {
        HostRun run;
        const fs::path output = folder.parent_path() / "host.txt";
        CChildProcess host;
        std::string error;
        if (!host.Start({CASEFETCH_ACTING_HOST, CASEFETCH_LIBRARY, std::to_string(kPort), folder.string(), road,
                         std::to_string(code), call, wait, moment, std::to_string(seed)},
                        &error, {output.string(), output.string()})) {
            ADD_FAILURE() << error;
            return run;
        }
        run.ended = host.Wait(kHostMs, &run.status);
        if (!run.ended)
            host.Stop(0);
        std::ifstream in(output);
        std::string line;
        bool begun = false; // the call, returned or not
        while (std::getline(in, line)) {
            run.text += line + "\n";
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "code") {
                int heard = 0;
                words >> heard;
                (begun ? run.after : run.before).push_back(heard);
            } else if (kind == "unreturned") {
                begun = true;
            } else if (kind == "call") {
                begun = true;
                std::string name;
                words >> name >> run.result >> run.ms;
                run.called = true;
            } else if (kind == "overlap") {
                run.overlap = true;
            } else if (kind == "waited") {
                run.waited = true;
            } else if (kind == "exit") {
                run.exited = true;
            }
        }
        return run;
    }

    // One row: the host on a fresh cart, and what the rules give checked
    // against what it heard. A failure ends this row only.
    void RunRow(Road road, const Scenario& scenario, int code, const std::string& call, Moment moment)
    {
        if (moment == Moment::ExitThread || moment == Moment::ExitCallback) {
            RunEndingRow(road, scenario, code, call, moment);
            return;
        }
        const Expected expected = Expect(road, code, call);
        const fs::path folder = root / ("row" + std::to_string(code)) / "cases";
        fs::create_directories(folder / "list");
        StartCart(scenario);
        const HostRun run =
            RunHost(RoadArgument(road), code, call, WaitArgument(expected.wait), folder, MomentArgument(moment));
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
        CheckCases(run, scenario.cases.size(), folder, expected.tellsEveryCase);
        fs::remove_all(folder.parent_path());
    }

    // A row whose host ends its program on one thread while the other
    // makes the call. It ends by that exit, after the library's own end,
    // within the time, with no partial file and no case gone from the cart
    // that is not in the folder; an exit on a second thread lets the
    // callback hear the outcome of every case stored.
    void RunEndingRow(Road road, const Scenario& scenario, int code, const std::string& call, Moment moment)
    {
        const fs::path folder = root / ("row" + std::to_string(code)) / "cases";
        fs::create_directories(folder / "list");
        StartCart(scenario);
        const unsigned seed = static_cast<unsigned>(code) * 7919u + static_cast<unsigned>(call.size());
        const HostRun run = RunHost(RoadArgument(road), code, call, "-", folder, MomentArgument(moment), seed);
        sim.Stop();
        ASSERT_TRUE(run.ended) << "the host hung\n" << run.text;
        ASSERT_EQ(run.status, 0) << "the host ended by a signal or failed\n" << run.text;
        EXPECT_TRUE(run.exited) << "the program did not end by its exit\n" << run.text;
        EXPECT_FALSE(run.overlap) << "two calls of the callback ran at once\n" << run.text;
        if (run.called) {
            EXPECT_LT(run.ms, kPromptMs) << run.text;
        }
        CheckCases(run, scenario.cases.size(), folder, moment == Moment::ExitThread);
        fs::remove_all(folder.parent_path());
    }

    // No work folder stays, and every case gone from the cart is in the
    // folder; when `told`, every case stored is told: 0 when the cart no
    // longer holds it, 8 when it does.
    void CheckCases(const HostRun& run, size_t casesBefore, const fs::path& folder, bool told)
    {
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
        const size_t deleted = casesBefore - held;
        EXPECT_GE(stored.size(), deleted) << "a case left the cart and is not in the folder\n" << run.text;
        if (told) {
            EXPECT_EQ(static_cast<size_t>(std::count(heard.begin(), heard.end(), 0)), deleted) << run.text;
            EXPECT_EQ(static_cast<size_t>(std::count(heard.begin(), heard.end(), 8)), stored.size() - deleted)
                << run.text;
        }
    }

    cartsim::CCartSimulator sim;
    fs::path root;
};

} // namespace

class ActingHostTest : public ActingHostBase,
                       public ::testing::WithParamInterface<std::tuple<Road, std::string, Moment>> {};

// Each row: the road started on a cart, the first hearing of one code it
// tells, and one export called at one moment. A stop in the callback hung
// the host for good in a download of chosen cases and in a listing (the
// worker waited for the notify thread, which waited in the stop for the
// worker); a start there after a run had ended aborted the host ("Resource
// deadlock avoided"), or was refused as if the run went on. A program
// ended by a second thread while the callback called the library, or by
// the callback while a second thread did, hung for good (one worker joined
// from two threads) or aborted ("terminate called without an active
// exception": a worker started during the library's end). Every call
// returns promptly and no two calls of the callback overlap; a stop tells
// what became of every case and ends the run with 10; a start is refused
// with its code while a download runs, else it runs and tells its end; a
// program's end ends it within the time, leaving no partial file and no
// case that left the cart untold (unless the callback itself ended it).
TEST_P(ActingHostTest, EveryCallAtEveryMomentReturnsAndTellsItsOutcome)
{
    const auto& [road, call, moment] = GetParam();
    std::set<int> covered;
    for (const Scenario& scenario : Scenarios(road)) {
        for (const int code : CodesTold(road, scenario)) {
            if (!covered.insert(code).second)
                continue;
            SCOPED_TRACE(std::string(RoadArgument(road)) + " on " + scenario.what + ", " + call + " " +
                         MomentArgument(moment) + " on hearing " + std::to_string(code));
            RunRow(road, scenario, code, call, moment);
        }
    }
    EXPECT_FALSE(covered.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoadExportAndMoment, ActingHostTest,
    ::testing::Combine(::testing::Values(Road::All, Road::Chosen, Road::List), ::testing::ValuesIn(ExportNames()),
                       ::testing::Values(Moment::Callback, Moment::Thread, Moment::ExitThread, Moment::ExitCallback)),
    [](const ::testing::TestParamInfo<std::tuple<Road, std::string, Moment>>& info) {
        return std::string(RoadArgument(std::get<0>(info.param))) + "_" + std::get<1>(info.param) + "_" +
               MomentName(std::get<2>(info.param));
    });

// The table above holds every export the library has, in ordinal order.
TEST(ActingHostTable, ListsTheNineExportsInOrdinalOrder)
{
    EXPECT_EQ(ExportNames(), (std::vector<std::string> {"StartDownloadCase", "StopDownloadCase", "CheckPort",
                                                        "DownloadCaseInformation", "StopDownloadInformation",
                                                        "StartDownloadSpecifiedCases", "ReadCaseInformation",
                                                        "CheckPortEx", "StartDownloadSpecifiedCasesEx"}));
}

namespace {

// How many runs of each call the race below makes, and from which seed:
// CASEFETCH_RACE_RUNS and CASEFETCH_RACE_SEED, to run it many times.
int RaceRuns()
{
    const char* text = std::getenv("CASEFETCH_RACE_RUNS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 2;
}

unsigned RaceSeed()
{
    if (const char* text = std::getenv("CASEFETCH_RACE_SEED"))
        return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
    return std::random_device {}();
}

} // namespace

// A download of case 0, deleted once stored, that ends (15) on a cart of
// four; in that callback the host starts a download after a random wait of
// 0-400 us while a second host thread stops the download. The start fell
// between the stop's end of the worker and its end of the delivery: it
// returned 1, the stop returned at once, and the new worker stored cases and
// deleted them on the cart with no code at all. A stop ends what a start
// began during it, or the start is refused; a start that returns 1 has its
// run's end heard; every case that left the cart is in the folder and told.
class ActingHostRace : public ActingHostBase {
protected:
    // One host: on hearing `code`, a second thread stops the download and
    // the callback, after a wait the seed chooses, makes `call`.
    void RaceRow(const Scenario& scenario, int code, const char* call, unsigned seed, int& started)
    {
        const fs::path folder = root / "race" / "cases";
        fs::create_directories(folder / "list");
        StartCart(scenario);
        const HostRun host = RunHost("first", code, call, "-", folder, "race", seed);
        sim.Stop();
        ASSERT_TRUE(host.ended) << "the host hung\n" << host.text;
        ASSERT_EQ(host.status, 0) << "the host ended by a signal or failed\n" << host.text;
        ASSERT_TRUE(host.called) << host.text;
        EXPECT_FALSE(host.overlap) << host.text;
        // Each run ends once, by a stop (10) or worked off (15): the one
        // under way when the call began (unless it had ended, 15) and the
        // one the call started.
        const int runs = (code != 15 ? 1 : 0) + (host.result == 1 ? 1 : 0);
        started += host.result == 1 ? 1 : 0;
        EXPECT_EQ(std::count_if(host.after.begin(), host.after.end(), [](int c) { return c == 10 || c == 15; }), runs)
            << "a run ended unheard\n"
            << host.text;
        CheckCases(host, scenario.cases.size(), folder, true);
        fs::remove_all(folder.parent_path());
    }
};

TEST_F(ActingHostRace, AStartInTheCallbackWhileAHostThreadStopsIsStoppedOrRefused)
{
    const unsigned seed = RaceSeed();
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (CASEFETCH_RACE_SEED repeats it)");
    std::vector<cartsim::SimCase> four;
    for (const char* id : {"0001", "0002", "0003", "0004"})
        four.push_back(MakeSimCase(id, "Li Si", "2024-03-01 09:00:00", 0.25));
    const Scenario scenario {"four cases", four, {}};
    const char* const calls[] = {"StartDownloadSpecifiedCasesEx", "StartDownloadCase",
                                 "StopDownloadCase+StartDownloadSpecifiedCasesEx",
                                 "StopDownloadCase+StartDownloadCase"};
    std::mt19937 seeds(seed);
    int started = 0;
    for (int run = 0; run < RaceRuns(); ++run) {
        // While the case comes, once it is stored, once the run has ended.
        for (const int code : {11, 0, 15}) {
            for (const char* call : calls) {
                const unsigned runSeed = seeds();
                SCOPED_TRACE(std::string(call) + " on hearing " + std::to_string(code) + ", run " +
                             std::to_string(run) + ", host seed " + std::to_string(runSeed));
                RaceRow(scenario, code, call, runSeed, started);
            }
        }
    }
    RecordProperty("started", std::to_string(started));
}

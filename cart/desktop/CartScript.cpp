/*
 * Turns the text of an input script into checked steps and plays them, one after another, through
 * callbacks supplied by the caller. ParseCartScript settles command names, key names and number
 * ranges beforehand, so RunCartScript only has to carry the steps out. Each step keeps the number
 * of its source line, which lets both functions report errors in the same form. Running blocks the
 * calling thread: waits poll every 20 ms against a steady clock and end early once the stop flag
 * is set.
 */
#include "cart/desktop/CartScript.h"

#include "cart/desktop/DesktopKeys.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWaitLimit = 30s;
// A sign from outside may wait for a longer piece of work there.
constexpr auto kFileWaitLimit = 120s;
// Time for the engine to report a key down and up before the next step.
constexpr auto kKeyPause = 150ms;

// Reads into a wider type first, so a number too big for int fails the range test instead of being
// cut. The limits themselves are allowed, and value is untouched on failure.
bool ReadNumber(std::istringstream& in, int& value, int low, int high)
{
    long long number = 0;
    if (!(in >> number) || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool ReadColour(std::istringstream& in, uint32_t& colour)
{
    std::string word;
    // Exactly six hex digits pass: 00FF7F does, 0xFF and #00FF7F do not. This also means
    // std::stoul below cannot throw.
    if (!(in >> word) || word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    colour = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    return true;
}

std::string Trimmed(const std::string& text)
{
    // The carriage return is included so that scripts with Windows line ends work.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Sleeps up to duration, in short steps so a stop is seen soon.
void Pause(std::chrono::milliseconds duration, const std::atomic<bool>& stop)
{
    // A fixed end time keeps the short sleeps from adding up their delays. The last one is cut to
    // what is left: 150 ms is seven sleeps of 20 ms and one of 10.
    const auto end = Clock::now() + duration;
    while (!stop && Clock::now() < end)
        std::this_thread::sleep_for(std::min<Clock::duration>(20ms, end - Clock::now()));
}

} // namespace

// The list is emptied first and filled as lines pass, so after a failure it holds the steps before
// the bad line and must not be run. error may be null.
bool ParseCartScript(const std::string& text, std::vector<ScriptStep>& steps, std::string* error)
{
    steps.clear();
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        // Blank and comment lines are counted too, so the number in a message matches the one in
        // an editor.
        ++number;
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        ScriptStep step;
        step.line = number;
        in >> step.command;
        std::string rest;
        std::getline(in, rest);
        rest = Trimmed(rest);
        std::istringstream args(rest);
        bool ok = true;
        std::string word;
        const bool textual = step.command == "wait" || step.command == "snapshot" ||
                             step.command == "window-snapshot" || step.command == "echo" || step.command == "wait-file";
        if (textual) {
            // The whole rest of the line is one argument, so captions and file names may contain
            // spaces.
            step.text = rest;
            ok = !rest.empty();
        } else if (step.command == "key") {
            // LinuxKeyNamed gives 0 for a name it does not know, which makes the line invalid.
            ok = static_cast<bool>(args >> word) && (step.x = LinuxKeyNamed(word)) != 0;
        } else if (step.command == "tap") {
            ok = ReadNumber(args, step.x, 0, 1023) && ReadNumber(args, step.y, 0, 599);
        } else if (step.command == "sleep") {
            ok = ReadNumber(args, step.x, 0, 600000);
        } else if (step.command == "wait-pixel") {
            ok = ReadNumber(args, step.x, 0, 1023) && ReadNumber(args, step.y, 0, 599) && ReadColour(args, step.colour);
        } else {
            if (error)
                *error = "line " + std::to_string(number) + ": unknown command \"" + step.command + "\"";
            return false;
        }
        // A word left over is an error: "tap 10 20 30" is refused rather than run as a tap at 10,
        // 20.
        if (ok && !textual)
            ok = !(args >> word);
        if (!ok) {
            if (error)
                *error = "line " + std::to_string(number) + ": bad arguments: " + line;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

bool RunCartScript(const std::vector<ScriptStep>& steps, const ScriptActions& actions, const std::atomic<bool>& stop,
                   std::string* error)
{
    for (const ScriptStep& step : steps) {
        // A stop gives false without an error text, so the caller has to look at its stop flag to
        // tell this from a failed step.
        if (stop)
            return false;
        std::string failure;
        if (step.command == "wait") {
            const auto end = Clock::now() + kWaitLimit;
            std::string caption;
            bool drawn = false;
            // A window comes up active before it paints: a snapshot or a tap
            // right after would find it blank.
            auto up = [&] {
                caption = actions.activeCaption();
                drawn = caption == step.text && (!actions.activeDrawn || actions.activeDrawn());
                return drawn;
            };
            // The screen is looked at before the clock, so a caption that is already up passes
            // without a sleep.
            while (!stop && !up() && Clock::now() < end)
                std::this_thread::sleep_for(20ms);
            if (caption != step.text)
                failure = "no \"" + step.text + "\" screen but \"" + caption + "\"";
            else if (!drawn)
                failure = "the \"" + step.text + "\" screen is not drawn";
        } else if (step.command == "wait-file") {
            const auto end = Clock::now() + kFileWaitLimit;
            std::error_code ec;
            while (!stop && !std::filesystem::exists(step.text, ec) && Clock::now() < end)
                std::this_thread::sleep_for(20ms);
            // Looked at once more, because the file may have come during the last sleep before the
            // limit.
            if (!std::filesystem::exists(step.text, ec))
                failure = "no file " + step.text;
        } else if (step.command == "wait-pixel") {
            const auto end = Clock::now() + kWaitLimit;
            uint32_t seen = 0;
            // A false from the callback, for a point off the screen, counts as not shown yet; seen
            // keeps the last colour read for the message.
            auto shown = [&] { return actions.pixel(step.x, step.y, seen) && seen == step.colour; };
            while (!stop && !shown() && Clock::now() < end)
                std::this_thread::sleep_for(20ms);
            if (!shown()) {
                char text[96];
                std::snprintf(text, sizeof text, "no colour %06X at %d, %d but %06X", step.colour, step.x, step.y,
                              seen);
                failure = text;
            }
        } else if (step.command == "key") {
            actions.key(step.x);
            Pause(kKeyPause, stop);
        } else if (step.command == "tap") {
            actions.tap(step.x, step.y);
            Pause(kKeyPause, stop);
        } else if (step.command == "sleep") {
            Pause(std::chrono::milliseconds(step.x), stop);
        } else if (step.command == "snapshot") {
            if (!actions.snapshot(step.text))
                failure = "cannot save " + step.text;
        } else if (step.command == "echo") {
            actions.echo(step.text);
        } else if (step.command == "window-snapshot") {
            if (!actions.windowSnapshot(step.text))
                failure = "cannot save the window as " + step.text;
        }
        if (!failure.empty()) {
            if (error)
                *error = "line " + std::to_string(step.line) + ": " + failure;
            return false;
        }
    }
    return true;
}

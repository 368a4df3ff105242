// The alarm thread's turns (patient line ticks, heart-rate alarm, lead-off
// seconds) on a shortened time base, and the patient line's text.
#include "cart/acquisition/AlarmThread.h"
#include "cart/base/InputCodes.h"
#include "cart/base/UiTextTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The UI texts are shared by the whole process, so they are cleared before and after each test: no
// label set here reaches another test, and none left by another test changes the expected lines.
class PatientLineTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUiTexts(); }
    void TearDown() override { ClearUiTexts(); }

    // Writes a text straight into the table's slot, cut to the slot's capacity. An unknown key
    // gives a negative index, which must not reach the size_t casts below; the assertion then
    // leaves this helper but not the calling test.
    static void Translate(const char* key, const char* text)
    {
        const int slot = UiTextSlotIndex(TextGroup::Patient, key);
        ASSERT_GE(slot, 0) << key;
        std::snprintf(UiTextSlotBuffer(size_t(slot)), UiTextSlotAt(size_t(slot)).capacity, "%s", text);
    }

    static std::tm Morning()
    {
        std::tm t {};
        // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and the line reads
        // 2026-03-05 09:07.
        t.tm_year = 2026 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 9;
        t.tm_min = 7;
        return t;
    }

    static PatientInfo Patient(const char* caseId, const char* name, int sex, int age)
    {
        // Starts zeroed, since an empty text or a 0 means an absent field, which the line leaves
        // out together with its label. Sex 1 is shown as Male and 2 as Female.
        PatientInfo p {};
        std::snprintf(p.szCaseID, sizeof p.szCaseID, "%s", caseId);
        std::snprintf(p.szName, sizeof p.szName, "%s", name);
        p.iSex = uint8_t(sex);
        p.iAge = uint8_t(age);
        return p;
    }
};

TEST_F(PatientLineTest, ClockThenThePresentFieldsAfterTheirLabels)
{
    for (const char* key : {"ID", "Name", "Sex", "Age", "Male", "Female"})
        Translate(key, key);
    // With the colon off a blank takes its place, so the rest of the line doesn't shift as it
    // blinks. Two blanks follow the clock; the ID adds two before its label and the other fields
    // add four, which is why Name without an ID stands after six.
    const struct {
        PatientInfo patient;
        bool colon;
        const char* line;
    } cases[] = {
        {Patient("", "", 0, 0), false, "2026-03-05 09 07  "},
        {Patient("", "", 0, 0), true, "2026-03-05 09:07  "},
        {Patient("A12", "Li Lei", 1, 45), true, "2026-03-05 09:07    ID:A12    Name:Li Lei    Sex:Male    Age:45"},
        {Patient("", "Wu", 2, 0), false, "2026-03-05 09 07      Name:Wu    Sex:Female"},
        {Patient("7", "", 0, 3), false, "2026-03-05 09 07    ID:7    Age:3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPatientLine(Morning(), c.colon, c.patient), c.line);
}

TEST_F(PatientLineTest, ALabelWithABlankTakesTheValueFromItsLastUnderscore)
{
    Translate("ID", "No.");
    // Only the last underscore gives way to the value: "Nom__" with "Li" becomes "Nom_Li".
    // Whatever follows it is cut, so "Se_xe" with "F" becomes "SeF". A label without an
    // underscore, such as "No.", gets a colon instead.
    Translate("Name", "Nom__");
    Translate("Sex", "Se_xe");
    Translate("Age", "Age");
    Translate("Female", "F");
    EXPECT_EQ(BuildPatientLine(Morning(), true, Patient("9", "Li", 2, 60)),
              "2026-03-05 09:07    No.:9    Nom_Li    SeF    Age:60");
}

// Collects what the thread posts and sends, in order.
struct Recorder {
    // Guards the three lists, which the alarm thread fills while the test reads them. The
    // callbacks hold a pointer to this object, so each test declares its Recorder before the
    // CAlarmThread, to be destroyed after it.
    std::mutex lock;
    std::vector<unsigned> posts;
    std::vector<uintptr_t> colons;
    std::vector<int> commands;

    CAlarmThread::PostFunction Post()
    {
        return [this](unsigned message, uintptr_t w, intptr_t) {
            std::lock_guard<std::mutex> guard(lock);
            posts.push_back(message);
            // For the patient line the first parameter is the colon's state, 0 or 1; it is kept
            // apart so that the blinking can be checked in order.
            if (message == MSG_GATHER_PATIENTLINE)
                colons.push_back(w);
        };
    }
    std::function<void(int)> Command()
    {
        return [this](int code) {
            std::lock_guard<std::mutex> guard(lock);
            commands.push_back(code);
        };
    }
    // Takes the lock itself. The mutex isn't recursive, so neither this nor WaitFor may be called
    // while the test holds a guard on it.
    size_t Count(unsigned message)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (unsigned m : posts)
            n += m == message;
        return n;
    }
    // Polls, releasing the lock between looks so that the callbacks can get on. The 20 s only
    // bound a failing run; the last count decides, so a post that arrives right at the deadline
    // still passes.
    bool WaitFor(unsigned message, size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Count(message) < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        return Count(message) >= count;
    }
};

AlarmOptions Fast()
{
    AlarmOptions options;
    // Shrinks the thread's time base. A tone of 400 ms at 50 ms a unit is eight units, so here it
    // takes 16 ms.
    options.unitMs = 2;
    return options;
}

TEST(AlarmThread, EachTurnTicksThePatientLineClockAndOneLeadOffSecond)
{
    Recorder rec;
    AlarmOptions options = Fast();
    options.patientLine = true;
    CAlarmThread alarms;
    alarms.Start(options, rec.Post(), [] { return 75; });
    ASSERT_TRUE(rec.WaitFor(MSG_GATHER_LEADOFFSECOND, 4));
    alarms.Stop();
    // Taken only after Stop, because a callback still running needs the same lock to finish.
    std::lock_guard<std::mutex> guard(rec.lock);
    // A turn posts the patient line first and the lead-off second after it. The bound i + 1 skips
    // an unpaired last post, left when Stop falls between the two.
    for (size_t i = 0; i + 1 < rec.posts.size(); i += 2) {
        EXPECT_EQ(rec.posts[i], MSG_GATHER_PATIENTLINE) << i;
        EXPECT_EQ(rec.posts[i + 1], MSG_GATHER_LEADOFFSECOND) << i;
    }
    for (size_t i = 0; i < rec.colons.size(); ++i)
        EXPECT_EQ(rec.colons[i], i % 2) << "the colon blinks turn by turn";
    EXPECT_TRUE(rec.commands.empty());
}

TEST(AlarmThread, DemoCountsNoLeadOffAndNoLineWithoutTheSetting)
{
    for (const bool demo : {true, false}) {
        Recorder rec;
        AlarmOptions options = Fast();
        options.patientLine = demo;
        options.demo = demo;
        CAlarmThread alarms;
        alarms.Start(options, rec.Post(), [] { return 75; });
        // Waiting for five posts of the expected kind proves that turns went by, so the count of 0
        // for the other kind means suppressed and not merely late.
        ASSERT_TRUE(rec.WaitFor(demo ? MSG_GATHER_PATIENTLINE : MSG_GATHER_LEADOFFSECOND, 5));
        alarms.Stop();
        EXPECT_EQ(rec.Count(demo ? MSG_GATHER_LEADOFFSECOND : MSG_GATHER_PATIENTLINE), 0u) << demo;
    }
}

TEST(AlarmThread, ARateOutsideTheLimitsSoundsThreeTonesThenSilenceEachTurn)
{
    // All three rates lie above the limit of 25 set below. A rate of 30 sounds the alarm, 29 is
    // too low to be taken for one, and 30 stays silent when the heart sound is on.
    const struct {
        int rate;
        bool heartSound;
        bool alarms;
    } cases[] = {{30, false, true}, {29, false, false}, {30, true, false}};
    for (const auto& c : cases) {
        Recorder rec;
        AlarmOptions options = Fast();
        options.tachycardia = 25;
        options.bradycardia = 20;
        options.heartSound = c.heartSound;
        options.boardCommand = rec.Command();
        CAlarmThread alarms;
        alarms.Start(options, rec.Post(), [&c] { return c.rate; });
        // The lead-off second is posted after the turn's tones, so two of them mean two finished
        // turns of four commands each: the eight required below.
        ASSERT_TRUE(rec.WaitFor(MSG_GATHER_LEADOFFSECOND, 2));
        alarms.Stop();
        std::lock_guard<std::mutex> guard(rec.lock);
        if (!c.alarms) {
            EXPECT_TRUE(rec.commands.empty()) << c.rate;
            continue;
        }
        ASSERT_GE(rec.commands.size(), 8u);
        // Each turn sends on, on, on, off, so indices 3, 7, 11 and so on are the silences.
        for (size_t i = 0; i < rec.commands.size(); ++i)
            EXPECT_EQ(rec.commands[i], i % 4 == 3 ? kBoardAlarmOff : kBoardAlarmOn) << i;
    }
}

TEST(AlarmThread, StoppingDuringATonesLeavesTheAlarmOff)
{
    Recorder rec;
    AlarmOptions options;
    // Long enough for Stop, called within about a millisecond of seeing the first command, to land
    // inside the tone. At 2 ms a unit the turn could be over first and the test would prove
    // nothing.
    options.unitMs = 50; // a tone lasts 400 ms
    options.boardCommand = rec.Command();
    CAlarmThread alarms;
    alarms.Start(options, rec.Post(), [] { return 200; });
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        {
            // The inner block frees the lock before the sleep; otherwise the thread would have to
            // wait to record its command.
            std::lock_guard<std::mutex> guard(rec.lock);
            if (!rec.commands.empty())
                break;
        }
        std::this_thread::sleep_for(1ms);
    }
    alarms.Stop();
    std::lock_guard<std::mutex> guard(rec.lock);
    // Must stop the test here on an empty list, for which back() is undefined.
    ASSERT_FALSE(rec.commands.empty());
    EXPECT_EQ(rec.commands.back(), kBoardAlarmOff);
}

TEST(AlarmThread, AnOpenReviewPausesEverythingUntilItCloses)
{
    Recorder rec;
    AlarmOptions options = Fast();
    options.patientLine = true;
    options.tachycardia = 25;
    options.boardCommand = rec.Command();
    CAlarmThread alarms;
    // Set before Start, so that no first turn can slip through ahead of the pause.
    alarms.SetReviewOpen(true);
    alarms.Start(options, rec.Post(), [] { return 90; });
    // A hundred units of 2 ms, ample time for a thread that wasn't paused to post something.
    std::this_thread::sleep_for(200ms);
    {
        // This guard has to end with the block, since WaitFor below takes the same lock.
        std::lock_guard<std::mutex> guard(rec.lock);
        EXPECT_TRUE(rec.posts.empty());
        EXPECT_TRUE(rec.commands.empty());
    }
    alarms.SetReviewOpen(false);
    EXPECT_TRUE(rec.WaitFor(MSG_GATHER_LEADOFFSECOND, 2));
    alarms.Stop();
    std::lock_guard<std::mutex> guard(rec.lock);
    EXPECT_FALSE(rec.commands.empty());
}

} // namespace

/*
 * Turns numbers and settings into what a live recording shows: the part to record, alarm texts,
 * wave styles, bar geometry and time glyphs. An alarm word is masked by LeadOffBits or
 * OverloadBits, BuildAlarmText reads the same bit layout into names, and SplitAlarmLines spreads
 * them over the panel by their count. A mask and the bit loops that name its bits must therefore
 * change together. The state kept between calls lies with the caller, in toggle and StripMarks.
 */
#include "workstation/acquisition/AcquisitionRules.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <cstdio>

namespace {

bool IsOneOf(const std::string& model, std::initializer_list<const char*> models)
{
    for (const char* m : models)
        if (model == m)
            return true;
    return false;
}

// The search resumes behind the inserted text, so a replacement is not searched again. The
// searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Electrode names: 0 R, 1 L, 2 F, 3..8 C1..C6, 9..11 C3R..C5R, 12..14 C7..C9.
std::string Electrode(int index, int standard)
{
    // Each name ends in a blank, which is where SplitAt can later break the joined list.
    static const char* iec[15] = {"R ",  "L ",   "F ",   "C1 ",  "C2 ", "C3 ", "C4 ", "C5 ",
                                  "C6 ", "C3R ", "C4R ", "C5R ", "C7 ", "C8 ", "C9 "};
    static const char* aha[15] = {"RA ", "LA ",  "LL ",  "V1 ",  "V2 ", "V3 ", "V4 ", "V5 ",
                                  "V6 ", "V3R ", "V4R ", "V5R ", "V7 ", "V8 ", "V9 "};
    if (index < 0 || index >= 15)
        return {};
    if (standard == 0)
        return iec[index];
    if (standard == 1)
        return aha[index];
    return {};
}

// Joins names and counts them. A whole message is written straight into text and leaves count at
// 0, which makes SplitAlarmLines keep it on one line.
struct NameList {
    std::string text;
    int count = 0;
    bool replaced = false;
    void Add(const std::string& name)
    {
        text += name;
        ++count;
    }
};

// Results: the index just past the UTF-8 character that begins at or
// before `at`, moved left to a character start.
size_t CharStart(const std::string& text, size_t at)
{
    at = std::min(at, text.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so stepping left over them ends on
    // its first byte.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Splits at the first blank left of `from` (index 1 or more); without one,
// at the character boundary nearest `from`.
void SplitAt(const std::string& text, size_t from, std::string& before, std::string& after)
{
    if (text.empty()) {
        before.clear();
        after.clear();
        return;
    }
    size_t at = std::min(from, text.size() - 1);
    // A blank at index 0 is not taken, because it would leave the first line empty.
    while (at >= 1 && text[at] != ' ')
        --at;
    if (at >= 1 && text[at] == ' ') {
        before = text.substr(0, at);
        after = text.substr(at + 1);
        return;
    }
    const size_t cut = CharStart(text, from);
    before = text.substr(0, cut);
    after = text.substr(cut);
}

} // namespace

int LeadCountOfCode(int wilsonLeadCode)
{
    switch (wilsonLeadCode) {
    case 1:
        return 12;
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 0;
    }
}

// A part is pending when it is switched on and its state is still 0; firstPart decides only when
// both are. Code 2, frankOn 1, both states 0 and firstPart 1 give part 1 with 3 leads; once
// frankState is set, the same call gives part 0 with 15.
PartChoice ChoosePart(int wilsonLeadCode, int wilsonState, int frankOn, int frankState, int firstPart)
{
    const bool wilsonPending = wilsonLeadCode != 0 && wilsonState == 0;
    const bool frankPending = frankOn != 0 && frankState == 0;
    int part = -1;
    if (wilsonPending && frankPending)
        part = firstPart == 0 ? 0 : 1;
    else if (wilsonPending)
        part = 0;
    else if (frankPending)
        part = 1;
    if (part == 0)
        return {0, LeadCountOfCode(wilsonLeadCode)};
    if (part == 1)
        return {1, 3};
    return {0, 0};
}

AlarmBits LeadOffBits(const std::string& model, int32_t lParam, int leadCount)
{
    AlarmBits out;
    // This group carries its own active flag in bit 17, above the 17 alarm bits: 0x20006 gives
    // bits 0x6 and active true.
    if (IsOneOf(model, {"NORVANEM1", "TAVROY"})) {
        out.bits = lParam & 0x1FFFF;
        out.active = (lParam & 0x20000) != 0;
        out.shown = true;
    } else if (IsOneOf(model, {"NORVANEM1G", "NORVANEM1GW", "NORVANEM2G", "NORVANEM2GW", "TAVROB", "TAVROC"})) {
        // Here active follows from the bits. The masks keep 10, 13 or 16 of them, so a bit beyond
        // the recording's leads raises no alarm: 0x400 counts with 15 leads and is dropped with
        // 12.
        const int mask = leadCount == 15 ? 0x1FFF : leadCount == 18 ? 0xFFFF : 0x3FF;
        out.bits = lParam & mask;
        out.active = out.bits > 0;
        out.shown = true;
    }
    return out;
}

AlarmBits OverloadBits(int32_t lParam, int leadCount)
{
    AlarmBits out;
    // Two bits fewer than for lead-off at each lead count, because overload has none for F and RL:
    // 8, 11 or 14.
    const int mask = leadCount == 15 ? 0x7FF : leadCount == 18 ? 0x3FFF : 0xFF;
    out.bits = lParam & mask;
    out.active = out.bits > 0;
    out.shown = true;
    return out;
}

// The position in the list is the stored style number, which WaveFormatOf decodes into columns and
// rows. Reordering the names would change what saved settings mean.
std::vector<std::string> WaveStyleNames(int leadCount)
{
    switch (leadCount) {
    case 12:
        return {"12x1",  "3x4",   "3x4+1", "3x4+2", "3x4+3", "4x3",  "4x3+1",
                "4x3+2", "4x3+3", "6x2",   "6x2+1", "6x2+2", "6x2+3"};
    case 15:
        return {"15x1", "3x5", "3x5+1", "3x5+2", "3x5+3", "5x3", "5x3+1", "5x3+2", "5x3+3", "6+6+3"};
    case 18:
        return {"18x1",  "3x6",   "3x6+1", "3x6+2", "3x6+3", "6x3",  "6x3+1",
                "6x3+2", "6x3+3", "9x2",   "9x2+1", "9x2+2", "9x2+3"};
    default:
        return {};
    }
}

WaveStyle ReadWaveStyle(const CIniFile& settings, int leadCount)
{
    WaveStyle out;
    const std::string section = "WAVE_SAMPLE_STYLE_" + std::to_string(leadCount);
    const int styles = static_cast<int>(WaveStyleNames(leadCount).size());
    const int style = settings.GetInt(section, "STYLE", 0);
    out.style = style >= 0 && style < styles ? style : 0;
    static const int defaults[3] = {1, 6, 10};
    for (int k = 0; k < 3; ++k) {
        // Leads count from 0 here. A stored 14 is accepted for 15 leads, but for 12 it falls back
        // to the default of that strip.
        const int lead = settings.GetInt(section, "ADDLead" + std::to_string(k + 1), defaults[k]);
        out.addLead[k] = lead >= 0 && lead < std::max(leadCount, 1) ? lead : defaults[k];
    }
    return out;
}

bool WriteWaveStyle(CIniFile& settings, int leadCount, const WaveStyle& style)
{
    const std::string section = "WAVE_SAMPLE_STYLE_" + std::to_string(leadCount);
    bool ok = settings.WriteInt(section, "STYLE", style.style);
    // The write stands before "&& ok" so that a failed key does not keep the following ones from
    // being written.
    for (int k = 0; k < 3; ++k)
        ok = settings.WriteInt(section, "ADDLead" + std::to_string(k + 1), style.addLead[k]) && ok;
    return ok;
}

// Takes one of three roads: link lost for every model, models with two lists that alternate
// through toggle, and models with one list. For kinds other than 3 an unlisted model gets an empty
// result with shown false.
AlarmText BuildAlarmText(const std::string& model, int kind, int flags, bool active, int leadStandard,
                         int wilsonLeadCode, int& toggle, const LanguageLookup& text)
{
    AlarmText out;
    const auto rlOff = [&] {
        std::string message = text("IDS_LEAD_RLOFF");
        if (leadStandard == 0)
            ReplaceAll(message, "RL", "N");
        return message;
    };
    if (kind == 3) {
        out.text = flags == -1 ? text("IDS_TXT_LINKLOST") : std::string();
        out.shown = !out.text.empty();
        return out;
    }
    if (IsOneOf(model, {"NORVANEM1", "TAVROY"})) {
        NameList first, second;
        if (active) {
            const bool legacy = model == "NORVANEM1";
            // Bit 0 replaces the whole first list for one model and names electrode F for the
            // other; bit 9 is the RL message for the latter but R of the second list for the
            // former. The flags cannot be read without the model.
            if (legacy && (flags & 0x1)) {
                first.text = text("IDS_LEAD_OFF");
                if (leadStandard == 0)
                    ReplaceAll(first.text, "LL", "F");
                first.replaced = true;
            } else if (!legacy && (flags & (1 << 9))) {
                first.text = rlOff();
                first.replaced = true;
            } else {
                if (flags & 0x2)
                    first.Add(Electrode(0, leadStandard));
                if (flags & 0x4)
                    first.Add(Electrode(1, leadStandard));
                if (!legacy && (flags & 0x1))
                    first.Add(Electrode(2, leadStandard));
                for (int bit = 3; bit <= 8; ++bit)
                    if (flags & (1 << bit))
                        first.Add(Electrode(bit, leadStandard));
            }
            // Bits 9 .. 16 repeat R, L and C1 .. C6 for the second list; bit 11 less 8 is index 3,
            // C1 or V1.
            if (legacy) {
                if (flags & (1 << 9))
                    second.Add(Electrode(0, leadStandard));
                if (flags & (1 << 10))
                    second.Add(Electrode(1, leadStandard));
                for (int bit = 11; bit <= 16; ++bit)
                    if (flags & (1 << bit))
                        second.Add(Electrode(bit - 8, leadStandard));
            }
        }
        const bool firstEmpty = first.text.empty();
        const bool secondEmpty = second.text.empty();
        const NameList* shown = nullptr;
        // A non-empty list hands the turn to the other one for the next call. An empty list is
        // skipped without moving the turn, so when only one list has names, it is shown at every
        // call.
        if (toggle == 0) {
            if (!firstEmpty) {
                shown = &first;
                toggle = 1;
            } else {
                shown = &second;
            }
        } else {
            if (!secondEmpty) {
                shown = &second;
                toggle = 0;
            } else {
                shown = &first;
            }
        }
        out.text = shown->text;
        out.count = shown->count;
        out.shown = true;
        return out;
    }
    if (!IsOneOf(model, {"NORVANEM1G", "NORVANEM1GW", "NORVANEM2G", "NORVANEM2GW", "TAVROB", "TAVROC"}))
        return out;
    // The lead count of the recording, not its code (1 .. 3).
    const int leads = LeadCountOfCode(wilsonLeadCode);
    NameList list;
    if (active && kind == 0) {
        if (flags & (1 << 9)) {
            list.text = rlOff();
        } else {
            if (flags & 0x1)
                list.Add(Electrode(0, leadStandard));
            if (flags & 0x2)
                list.Add(Electrode(1, leadStandard));
            // F sits at bit 8 but is added before the chest electrodes, so the limbs lead the
            // text. With standard 1, flags 0x105 give "RA LL V1 " and count 3.
            if (flags & (1 << 8))
                list.Add(Electrode(2, leadStandard));
            for (int bit = 2; bit <= 7; ++bit)
                if (flags & (1 << bit))
                    list.Add(Electrode(bit + 1, leadStandard));
            // Bit 10 less 1 is index 9, C3R or V3R; bits 13 .. 15 reach C7 .. C9 and need 18
            // leads.
            if (IsOneOf(model, {"NORVANEM2G", "NORVANEM2GW", "TAVROC"})) {
                if (leads == 15 || leads == 18)
                    for (int bit = 10; bit <= 12; ++bit)
                        if (flags & (1 << bit))
                            list.Add(Electrode(bit - 1, leadStandard));
                if (leads == 18)
                    for (int bit = 13; bit <= 15; ++bit)
                        if (flags & (1 << bit))
                            list.Add(Electrode(bit - 1, leadStandard));
            }
        }
    } else if (active && kind == 1) {
        if (flags & 0x1)
            list.Add("I ");
        if (flags & 0x2)
            list.Add("II ");
        for (int bit = 2; bit <= 7; ++bit)
            if (flags & (1 << bit))
                list.Add(Electrode(bit + 1, leadStandard));
        if (IsOneOf(model, {"NORVANEM2G", "NORVANEM2GW"})) {
            if (leads == 15 || leads == 18)
                for (int bit = 8; bit <= 10; ++bit)
                    if (flags & (1 << bit))
                        list.Add(Electrode(bit + 1, leadStandard));
            if (leads == 18)
                for (int bit = 11; bit <= 13; ++bit)
                    if (flags & (1 << bit))
                        list.Add(Electrode(bit + 1, leadStandard));
        }
    }
    out.text = list.text;
    out.count = list.count;
    out.shown = !out.text.empty();
    return out;
}

std::vector<std::string> SplitAlarmLines(const std::string& text, int count)
{
    std::vector<std::string> lines(3);
    const int length = static_cast<int>(text.size());
    if (count < 5 || length < 10) {
        lines[1] = text;
    } else if (count <= 12 || length < 28) {
        SplitAt(text, text.size() / 2, lines[1], lines[2]);
    } else {
        std::string rest;
        SplitAt(text, 12, lines[0], rest);
        SplitAt(rest, rest.size() / 2, lines[1], lines[2]);
    }
    return lines;
}

std::string CutCaption(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    size_t cut = text.size();
    while (cut > 0) {
        cut = CharStart(text, cut - 1);
        const std::string candidate = text.substr(0, cut) + "...";
        if (fits(candidate))
            return candidate;
    }
    return text;
}

uint32_t RampColor(int k)
{
    static const uint8_t red[40] = {0,   10,  20,  30,  40,  50,  60,  70,  90,  100, 120, 150, 160, 170,
                                    180, 200, 210, 220, 230, 240, 240, 240, 240, 240, 240, 240, 240, 240,
                                    230, 220, 210, 210, 210, 210, 210, 210, 210, 200, 200, 200};
    static const uint8_t green[40] = {240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240,
                                      240, 240, 240, 240, 240, 240, 240, 240, 230, 225, 220, 210, 205, 200,
                                      190, 160, 150, 140, 120, 100, 80,  70,  30,  20,  10,  0};
    k = std::clamp(k, 0, 39);
    return (static_cast<uint32_t>(red[k]) << 16) | (static_cast<uint32_t>(green[k]) << 8);
}

int BarHeight(int trendHeight, int value)
{
    if (value <= 0 || trendHeight <= 0)
        return 0;
    // The full height stands for 110: height 55 and value 60 give 30, and higher values stop at
    // the top.
    return std::min(trendHeight, static_cast<int>(trendHeight * value / 110.0));
}

// Stacks eleven segments upwards on the 110 scale of BarHeight; y grows downwards, so the lit part
// lies below line. With bottom 110, height 110 and rate 55, line is 55, the pitch 10 and a segment
// 6 high. Segment 4 (64 .. 70) is green throughout, segment 5 (54 .. 60) from 55 down, segment 6
// not at all.
std::vector<LevelSegment> LevelSegments(int levelBottom, int levelHeight, int rate)
{
    std::vector<LevelSegment> segments;
    const int lit = static_cast<int>(levelHeight * std::max(rate, 0) / 110.0);
    const int pitch = static_cast<int>(levelHeight / 11.0 + 0.5);
    const int height = static_cast<int>(pitch * 0.6);
    const int line = levelBottom - lit;
    for (int i = 0; i <= 10; ++i) {
        LevelSegment s;
        s.bottom = levelBottom - i * pitch;
        s.top = s.bottom - height;
        if (s.top >= line)
            s.greenFrom = s.top;
        else if (s.bottom > line)
            s.greenFrom = line;
        else
            s.greenFrom = s.bottom;
        segments.push_back(s);
    }
    return segments;
}

// Whole hours fall away and a negative time counts as 0: 3725 seconds give 0, 2, 10, 0, 5.
void ElapsedGlyphs(int64_t seconds, int glyphs[5])
{
    seconds = std::max<int64_t>(0, seconds);
    const int m = static_cast<int>((seconds % 3600) / 60), t = static_cast<int>(seconds % 60);
    glyphs[0] = m / 10;
    glyphs[1] = m % 10;
    glyphs[2] = 10;
    glyphs[3] = t / 10;
    glyphs[4] = t % 10;
}

void ClockGlyphs(int hour, int minute, int second, int glyphs[8])
{
    const int values[3] = {hour, minute, second};
    for (int k = 0; k < 3; ++k) {
        glyphs[k * 3] = (values[k] / 10) % 10;
        glyphs[k * 3 + 1] = values[k] % 10;
        if (k < 2)
            glyphs[k * 3 + 2] = 10;
    }
}

int LampFlashFrame(int mode)
{
    return mode == 1 ? 3 : 2;
}

int LampIdleFrame(int mode)
{
    return mode == 1 ? 1 : 0;
}

void StripMarks::Reset(const std::string& labelStem)
{
    viewIndex = -1;
    count = 0;
    for (int k = 0; k < 15; ++k) {
        labels[k] = labelStem + std::to_string(k + 1);
        startSecond[k] = 0;
        clock[k] = 0;
    }
}

bool StripMarks::Add(int second, std::time_t now)
{
    if (count >= 15)
        return false;
    // Only the newest mark is compared, which suffices as long as the seconds passed in do not go
    // back.
    if (count > 0 && startSecond[count - 1] == second)
        return false;
    startSecond[count] = second;
    clock[count] = now;
    ++count;
    return true;
}

std::string FormatElapsed(int second)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", (second % 3600) / 60, second % 60);
    return text;
}

std::string FormatClock(std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool TimeLimitReached(int timed, int limitSeconds, int64_t seconds)
{
    // A limit of 0 or less means no limit, even for a timed part.
    return timed != 0 && limitSeconds > 0 && seconds >= limitSeconds;
}

int SecondsForCurrentPrint(int speed)
{
    static const int table[3] = {20, 12, 6};
    // An unknown speed is treated like speed 1.
    return speed >= 0 && speed < 3 ? table[speed] : 12;
}

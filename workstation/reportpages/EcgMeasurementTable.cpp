/*
 * Builds the table's texts from the measured numbers. BuildEcgMeasurementTable settles the text
 * lookup, the sex and the stored ranges first, then fills the cells: one lambda serves the
 * whole-number measurements, another the axes in tenths of a degree, and the two amplitude cells
 * are put together in place. Every limit comes through Bound, from the stored ranges or the
 * default table, and Arrow compares a value with the two limits. Nothing is carried from one call
 * to the next.
 */
#include "workstation/reportpages/EcgMeasurementTable.h"

#include "workstation/analysis/BodyAmplitude.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The arrows are spelled as UTF-8 bytes, so they do not depend on the encoding the source is
// compiled with.
constexpr const char* kDown = "\xE2\x86\x93";
constexpr const char* kUp = "\xE2\x86\x91";

// A format with one conversion ignores b, as printf does with surplus arguments. Both arguments
// are doubles, so only floating-point conversions may be used; text beyond 63 characters is cut.
std::string Format(const char* format, double a, double b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Kept apart from Format because %d given a double is undefined behaviour.
std::string FormatInt(const char* format, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A range bound: the stored text, or the default when it is missing or
// empty.
double Bound(const CAbnormalParams* ranges, CAbnormalParams::Sex sex, const std::string& key)
{
    std::string text = ranges ? ranges->Get(sex, key) : std::string();
    if (text.empty()) {
        // The key may name either end of a measurement, so both are compared. A key the table does
        // not hold leaves the text empty, and the bound becomes 0.
        for (const CAbnormalParams::Measurement& m : CAbnormalParams::kMeasurements) {
            if (key == m.lowKey)
                text = sex == CAbnormalParams::Female ? m.femaleLow : m.maleLow;
            else if (key == m.highKey)
                text = sex == CAbnormalParams::Female ? m.femaleHigh : m.maleHigh;
        }
    }
    // Text that does not start with a number also gives 0.
    return std::strtod(text.c_str(), nullptr);
}

struct Range {
    double low = 0;
    double high = 0;
};

// Fixes sex and stored ranges for one table. Any code but "1", the empty one included, takes the
// male limits. The stored ranges are only pointed to and must outlive this object.
class Ranges {
public:
    Ranges(const CAbnormalParams* stored, const std::string& sexCode)
        : m_sex(sexCode == "1" ? CAbnormalParams::Female : CAbnormalParams::Male), m_params(stored)
    {}
    Range Of(const std::string& lowKey, const std::string& highKey) const
    {
        return {Bound(m_params, m_sex, lowKey), Bound(m_params, m_sex, highKey)};
    }

private:
    CAbnormalParams::Sex m_sex;
    const CAbnormalParams* m_params;
};

std::string Arrow(double value, const Range& range)
{
    // Both limits belong to the normal range: with 60 to 100, neither 60 nor 100 gets an arrow,
    // while 59 and 101 do.
    if (value < range.low)
        return kDown;
    if (value > range.high)
        return kUp;
    return "";
}

} // namespace

std::string EnglishTableText(const std::string& key)
{
    static const std::map<std::string, std::string> texts = {
        {"IDS_TXT_448", "Sampling:"}, {"IDS_TXT_170", "Length:"},   {"IDS_TXT_171", "HR:"},
        {"IDS_TXT_172", "P dur:"},    {"IDS_TXT_173", "QRS dur:"},  {"IDS_TXT_174", "T dur:"},
        {"IDS_TXT_175", "PR:"},       {"IDS_TXT_176", "QT:"},       {"IDS_TXT_177", "QTc:"},
        {"IDS_TXT_178", "P axis:"},   {"IDS_TXT_179", "QRS axis:"}, {"IDS_TXT_180", "T axis:"},
        {"IDC_UNIT_MM", "ms"},        {"IDS_UNIT_GAIN", "mV"},      {"IDS_TXT_026", "\xC2\xB0"},
    };
    const auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

EcgMeasurementTable BuildEcgMeasurementTable(const EcgTableInput& input)
{
    // Calling an empty std::function throws, so the English texts stand in before the first
    // lookup.
    const EcgTextLookup text = input.text ? input.text : EcgTextLookup(EnglishTableText);
    const Ranges ranges(input.ranges, input.sexCode);
    const bool show = input.showRange;
    const GlobalMeasure& g = input.global;
    // One unit for every amplitude: the RV5/SV1 and RV5+SV1 cells both read
    // IDS_UNIT_GAIN (the dialog's control text is no language key).
    const std::string mv = text("IDS_UNIT_GAIN");
    EcgMeasurementTable t;

    // A value below 1 counts as missing: it shows "--" and no arrow, but still its range. A heart
    // rate of 55 with limits 60 and 100 gives "55bpm", the down arrow and "[60-100]".
    auto interval = [&](EcgTableCell& cell, const char* label, int value, const char* lowKey, const char* highKey,
                        const std::string& unit) {
        cell.label = text(label);
        if (value < 1) {
            cell.value = "--";
        } else {
            cell.value = std::to_string(value) + unit;
        }
        if (show && lowKey) {
            const Range r = ranges.Of(lowKey, highKey);
            // Only the printed limits are cut to whole numbers; the arrow is judged against the
            // uncut ones.
            cell.range = FormatInt("[%d-%d]", static_cast<int>(r.low), static_cast<int>(r.high));
            if (value >= 1)
                cell.arrow = Arrow(value, r);
        }
    };
    // A stored 0 stands for a missing axis. The turn by 360 changes only the printed number: with
    // setAxis, -300 tenths print as 330.00, while the arrow still compares -30.0 with the range.
    auto axis = [&](EcgTableCell& cell, const char* label, int tenths, const char* lowKey, const char* highKey) {
        cell.label = text(label);
        if (tenths == 0) {
            cell.value = "--";
        } else {
            const double degrees = tenths / 10.0;
            cell.value = Format("%.2f", input.setAxis && degrees < 0 ? degrees + 360 : degrees) + text("IDS_TXT_026");
        }
        if (show) {
            const Range r = ranges.Of(lowKey, highKey);
            cell.range = Format("[%.1f-%.1f]", r.low, r.high);
            if (tenths != 0)
                cell.arrow = Arrow(tenths / 10.0, r);
        }
    };

    t.left[0].label = text("IDS_TXT_448");
    t.left[0].value = "1000Hz";
    t.left[1].label = text("IDS_TXT_170");
    t.left[1].value = input.lengthSeconds < 1 ? "--" : std::to_string(input.lengthSeconds) + "s";
    interval(t.left[2], "IDS_TXT_171", g.m_nHR, "HRS", "HRE", "bpm");
    const std::string ms = text("IDC_UNIT_MM");
    interval(t.left[3], "IDS_TXT_172", g.m_nPDur, "PDURS", "PDURE", ms);
    interval(t.left[4], "IDS_TXT_173", g.m_nQRSDur, "QRSDURS", "QRSDURE", ms);
    interval(t.left[5], "IDS_TXT_174", g.m_nTDur, "TDURS", "TDURE", ms);
    interval(t.left[6], "IDS_TXT_175", g.m_nPR, "PRS", "PRE", ms);
    interval(t.right[0], "IDS_TXT_176", g.m_nQTDur, "QTS", "QTE", ms);
    interval(t.right[1], "IDS_TXT_177", g.m_nQTCDur, "QTCS", "QTCE", ms);
    axis(t.right[2], "IDS_TXT_178", g.m_nPAxis, "PAXISS", "PAXISE");
    axis(t.right[3], "IDS_TXT_179", g.m_nQRSAxis, "QRSAXISS", "QRSAXISE");
    axis(t.right[4], "IDS_TXT_180", g.m_nTAxis, "TAXISS", "TAXISE");

    // RV5 (lead V5, index 10) and SV1 (lead V1, index 6), µV, taken wide:
    // a damaged file's values must neither overflow nor print as a body's.
    const int64_t rv5 = input.leads ? AmplitudeMagnitude(input.leads[10].m_nRAmp) : 0;
    const int64_t sv1 = input.leads ? AmplitudeMagnitude(input.leads[6].m_nSAmp) : 0;
    // An amplitude of 9 µV or less counts as missing, so the smallest one shown is 10 µV, printed
    // as 0.01.
    const bool hasR = rv5 > 9 && IsBodyAmplitude(rv5), hasS = sv1 > 9 && IsBodyAmplitude(sv1);
    EcgTableCell& amp = t.right[5];
    amp.label = "RV5/SV1:";
    // The slash belongs to the second part, so the cell keeps its form when either amplitude is
    // missing: "--/0.80mV", for example.
    std::string rPart = "--", sPart = "/--";
    if (hasR) {
        // The arrow is judged on the printed number read back, so the two agree: 2504 µV prints as
        // 2.50 and is not above a limit of 2.5. The arrow goes into the value text because this
        // cell holds two values, and amp.arrow stays empty.
        const std::string v = Format("%.2f", static_cast<double>(rv5) / 1000.0);
        rPart = v + (show ? Arrow(std::strtod(v.c_str(), nullptr), ranges.Of("RV5S", "RV5E")) : "");
    }
    if (hasS) {
        const std::string v = Format("%.2f", static_cast<double>(sv1) / 1000.0);
        sPart = "/" + v + (show ? Arrow(std::strtod(v.c_str(), nullptr), ranges.Of("SV1S", "SV1E")) : "");
    }
    amp.value = rPart + sPart + mv;
    if (show) {
        const Range r = ranges.Of("RV5S", "RV5E"), s = ranges.Of("SV1S", "SV1E");
        amp.range = Format("[%.1f-%.1f]", r.low, r.high) + Format("/[%.1f-%.1f]", s.low, s.high);
    }

    EcgTableCell& sum = t.right[6];
    sum.label = "RV5+SV1:";
    if (hasR && hasS) {
        // The sum is taken in µV and rounded once, so it can differ from the sum of the printed
        // parts: 1004 and 1004 print as 1.00 each, their sum as 2.01.
        const std::string v = Format("%.2f", static_cast<double>(rv5 + sv1) / 1000.0);
        sum.value = v + mv;
        if (show)
            sum.arrow = Arrow(std::strtod(v.c_str(), nullptr), ranges.Of("RV5ASV1S", "RV5ASV1E"));
    } else {
        sum.value = "--";
    }
    if (show) {
        const Range r = ranges.Of("RV5ASV1S", "RV5ASV1E");
        sum.range = Format("[%.1f-%.1f]", r.low, r.high);
    }
    return t;
}

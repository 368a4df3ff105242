/*
 * Turns the six texts of the analysis page into whole numbers, tests each against the range at the
 * same index of kAnalysisNumberFields, and puts them into the settings copy only after the last
 * one has passed.
 */
#include "workstation/settings/AnalysisLimits.h"

#include <charconv>
#include <optional>

const std::array<AnalysisNumberField, 6> kAnalysisNumberFields = {{
    {"FilterLongRR", 0, 10000},
    {"FilterVEWidth", 0, 10000},
    {"FilterPerRate", 0, 100},
    {"FilterRRRefP", 0, 300},
    {"Tachycardia", 100, 300},
    {"Bradycardia", 0, 60},
}};

namespace {

std::optional<int> ParseWhole(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 with stop short of
    // end and is refused. A number too large for int sets error and so counts as NotANumber, not
    // OutOfRange.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

AnalysisCheck CheckAnalysisNumbers(const std::array<std::string, 6>& texts, CSettingsCopy& copy)
{
    std::array<int, 6> values {};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::optional<int> value = ParseWhole(texts[i]);
        if (!value)
            return {NumberProblem::NotANumber, static_cast<int>(i)};
        if (*value < kAnalysisNumberFields[i].minimum || *value > kAnalysisNumberFields[i].maximum)
            return {NumberProblem::OutOfRange, static_cast<int>(i)};
        values[i] = *value;
    }
    // SetNumber changes only names the copy already holds, so the copy must have been filled with
    // TakeFromStore before.
    for (std::size_t i = 0; i < values.size(); ++i)
        copy.SetNumber(kAnalysisNumberFields[i].name, values[i]);
    return {};
}

#pragma once

#include <array>
#include <string>

// The normal ranges of fifteen ECG measurements for men and women, kept in
// AbnormalParams.ini of the program folder: sections [MALE] and [FEMALE],
// each with a lower ("...S") and an upper ("...E") bound per measurement.
// Values are decimal texts kept exactly as typed; this class neither tests
// nor converts them (the readers interpret them). Not part of the settings
// store.
class CAbnormalParams {
public:
    static constexpr int kMeasurementCount = 15;
    static constexpr int kKeyCount = 2 * kMeasurementCount;

    // One measurement: its keys, the texts a missing key reads as, and the
    // edit controls of the threshold dialog (lower, upper).
    struct Measurement {
        const char* label;
        const char* unit;
        const char* lowKey;
        const char* highKey;
        const char* maleLow;
        const char* maleHigh;
        const char* femaleLow;
        const char* femaleHigh;
        int maleControls[2];
        int femaleControls[2];
    };
    static const Measurement kMeasurements[kMeasurementCount];

    enum Sex { Male = 0, Female = 1 };

    // The section of a case's sex code: [FEMALE] for "1", [MALE] otherwise.
    static const char* SectionForSexCode(const std::string& sexCode);

    // The values in key order: measurement i has its lower bound at 2i and
    // its upper bound at 2i + 1.
    std::array<std::string, kKeyCount> m_values[2];

    // Reads the file of the program folder (`programDir` ends in '/'); each
    // missing key takes its default. Result: false when the file exists but
    // cannot be read (every value then holds its default).
    bool Load(const std::string& programDir);

    // Writes all 60 keys, [MALE] first. Result: true when the file holds
    // them; false when a value cannot be written (a line break in it) or the
    // file cannot be replaced (the old file then stays).
    bool Save(const std::string& programDir) const;

    // The value of a key ("HRS" ...) for one sex; "" for an unknown key.
    const std::string& Get(Sex sex, const std::string& key) const;
};

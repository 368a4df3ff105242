#pragma once

// The ring of characters typed on the start page, through which a service
// code opens a hidden dialog. The ring is never cleared: a code matches
// whenever its characters are the most recent ones typed.

#include <array>
#include <string>
#include <vector>

class CTypedCodeRing {
public:
    static constexpr int kSize = 20;

    // Codes in the order they are tested; letters compare lower-cased. A
    // code longer than the ring or empty never matches.
    explicit CTypedCodeRing(std::vector<std::string> codes);

    void SetCodes(std::vector<std::string> codes);
    const std::vector<std::string>& Codes() const { return m_codes; }

    // Stores c lower-cased and tests the codes in order.
    // Results: the index of the first code whose characters are the last
    // ones typed; -1 when none is.
    int Add(char c);

    int Position() const { return m_pos; }

private:
    std::vector<std::string> m_codes;
    std::array<char, kSize> m_typed {};
    int m_pos = 0;
};

// The four service codes and where they live: Settings.ini section
// [SERVICE_CODES], keys About, Upgrade, Factory and User; a missing key
// keeps the code the program always had. Index order is the test order.
enum ServiceCode : int { kCodeAbout = 0, kCodeUpgrade = 1, kCodeFactory = 2, kCodeUser = 3 };

// Results: the four codes read from the Settings.ini at `iniPath`.
std::vector<std::string> LoadServiceCodes(const std::string& iniPath);

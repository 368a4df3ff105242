#pragma once
// Test support: the download side of a cart, as the case-download library
// speaks to it (0x80 link, 0x82 version, 0x83 identity, 0x86 count, 0x87
// case information, 0x88 case data, 0x8A/0x8B/0x8D delete, the case going
// at 0x8D as on a cart; 0x8F
// acknowledges each field and block). Faults to inject: answers that are
// garbage, a line that goes silent after so many bytes, a delete the cart
// refuses, a data byte with bit 7 set.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workstation/cartlink/tests/sim/CartSimulator.h"

namespace cartsim {

struct SimCase {
    std::map<int, std::string> fields; // field number -> bytes as sent
    Bytes ecg;                         // 12 leads, int16 little-endian, 400 Hz
    Bytes vcg;                         // 3 leads, sent when field 18 is "2"
    bool compress = false;
    long declaredBytes = -1; // not -1: the size the first file's header declares
    Bytes zip;               // when not empty (workstation dialect): sent as one ZIP transfer
    int claimedFields = -1;  // not -1: the field count the information answer declares
};

struct CaseCartConfig {
    std::string identity = "ECG-100";
    std::string version = "Version 2.1";
    bool garbage = false;       // every answer replaced by bytes that echo nothing
    long silentAfterBytes = -1; // the line goes dead after this many bytes out
    bool refuseDelete = false;
    int microsPerByte = 0; // 87 paces the answers at 115200 baud; 0 sends at once
    // The workstation's own conversation: 0x91 link check, 0xBA 0x02, 0x8C
    // delete all, 0x93 rate, 0x9D abandon, and 0x88 before every file.
    bool workstationDialect = false;
    int rate_Hz = 400;     // answer to 0x93; 0 leaves 0x93 unanswered
    int claimedCases = -1; // answer to 0x86 when not -1, whatever the cart holds
    // The first data byte of every file's first block goes out with bit 7
    // set, which the 7-bit line cannot carry.
    bool bit7InFileData = false;
    int deleteAnswerMs = 0; // how long deleting a case at 0x8D takes before the echo
};

// Results: a 12-lead recording of `seconds` at 400 Hz, int16 little-endian,
// a different sine per lead.
Bytes MakeCaseEcg(double seconds, int leads = 12);
// Results: a case with the usual fields (0 id, 1 caseid, 2 name, 3 time,
// 4 sex, 18 "0", 21 twelve parameters).
SimCase MakeSimCase(const std::string& id, const std::string& name, const std::string& time, double seconds);

class CCaseCartSide : public ICartSide {
public:
    explicit CCaseCartSide(const CaseCartConfig& config = CaseCartConfig()) : m_config(config) {}
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    void OnTick(Clock::time_point now, CLineOut& out) override;

    std::vector<SimCase> cases;
    CaseCartConfig& Config() { return m_config; }
    int deletes = 0;
    long sentBytes = 0;
    int blocksAcknowledged = 0;
    int abandons = 0;

private:
    struct Chunk {
        Bytes bytes;
        bool waitsForAck;
    };
    void Command(uint8_t command, CLineOut& out);
    void Send(const Bytes& bytes, CLineOut& out);
    void SendUntilAck(CLineOut& out);

    CaseCartConfig m_config;
    Bytes m_args;
    int m_pending = -1;
    std::deque<Chunk> m_chunks;
    bool m_awaitingAck = false;
    int m_marked = -1;
    int m_confirmed = -1;                             // 0x8B answered: deleted when 0x8D comes
    std::optional<Clock::time_point> m_deletedEchoAt; // deleteAnswerMs
};

} // namespace cartsim

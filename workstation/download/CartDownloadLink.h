#pragma once
// The workstation's own download conversation with a cart over its serial
// line.
//
// Rules of the conversation:
// 1. The workstation speaks first; commands have bit 7 set, data bytes not.
// 2. Every wait for an echo is a bounded number of empty one-byte reads (each
//    ends after the port's read time-out, about 101 ms) and an overall
//    deadline; bytes other than the awaited one do not count as tries, but
//    the deadline still ends the wait, so a babbling cart cannot hold us.
// 3. Sizes from the cart are capped (kMaxRecordBytes per file, kMaxCaseBytes
//    per case) before anything is written, and inflation stops at the case
//    cap, so a damaged header cannot fill the disk.
// 4. A case is received into a folder the caller gives (a temporary one);
//    nothing here touches the case store.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cartproto/ByteStream.h"
#include "workstation/download/DeviceCaseInfo.h"

inline constexpr int64_t kMaxRecordBytes = int64_t(1) << 25;
inline constexpr int64_t kMaxCaseBytes = int64_t(1) << 27;

// Per-case progress 0..100.
using DownloadProgress = std::function<void(int percent)>;

class CCartDownloadLink {
public:
    // `stop` (may be null) ends waits and transfers at the next read.
    CCartDownloadLink(cartproto::IByteStream& stream, const std::atomic<bool>* stop = nullptr)
        : m_stream(stream), m_stop(stop)
    {}

    // Sends 0xBA 0x02 (when `opening`) and the link check 0x91.
    // Results: true when the cart echoed 0x91.
    bool EnterDownloadMode(bool opening);
    // True when the cart answered the last link check with its refusal: it
    // is there, on a screen other than its main menu.
    bool CartBusy() const { return m_busy; }
    // Results: true with the identity ("TAVROY" for an empty one).
    bool ReadIdentity(std::string& identity);
    // Results: true with the number of stored cases.
    bool ReadCaseCount(int& count);
    // Reads the information of cases 0..count-1 into records (resized to
    // count); `catalogue` is the statement catalogue for field 20.
    // Results: true when every case was read whole.
    bool ReadCaseInfos(int count, const std::string& catalogue, std::vector<tgDEVICECASEINFO>& records,
                       const DownloadProgress& progress = {});
    // Receives the data of cart case `number` into `folder` as ecg.kdx (or
    // eecg.kdx for style 1) and, for style 2, vcg.kdx, converted to 1000 Hz
    // with the baseline at 2048. Results: true when every file arrived and
    // converted; false on a stop, a short or damaged transfer or a file error.
    // A ZIP transfer (kind 5) yields only the members named after `szID`
    // (.ecg, .pace, .lost, .over); `leads` is 18 for an 18-lead case.
    bool ReceiveCase(int number, int style, const std::string& folder, const DownloadProgress& progress = {},
                     const std::string& szID = {}, int leads = 12);
    // 0x8A n: marks a case. 0x8B/0x8C then 0x8D: deletes the marked case.
    bool MarkCartCase(int number);
    bool DeleteMarkedCases();
    // 0x8C then 0x8D: deletes every case. Results: true only when the cart
    // confirmed both.
    bool DeleteAllCartCases();
    // 0x9D: the cart abandons what it was doing. Results: true when it echoed.
    bool Ping();
    // 0x93: the rate of the case being sent, 0 when the cart does not say.
    int QueryCaseSampleRate();

    // Results: position + 1 of the expected byte that came, 0 when none did
    // within `tries` empty reads or the deadline.
    int WaitForEcho(const std::vector<uint8_t>& expected, int tries);

private:
    bool Stopped() const { return m_stop && m_stop->load(); }
    bool Write(const std::vector<uint8_t>& bytes);
    // One read of exactly n bytes within the port's time-outs.
    bool ReadAll(uint8_t* buffer, int n);
    bool ReadPacked(int n, std::vector<uint8_t>& data, int reads);
    bool ReceiveBlocks(int64_t size, const std::string& path, const DownloadProgress& progress);
    bool ReceiveCompressed(int64_t size, const std::string& target, int64_t& caseBytes,
                           const DownloadProgress& progress);
    bool ReceiveZip(int64_t size, const std::string& folder, const std::string& szID, int leads, int64_t& caseBytes,
                    const DownloadProgress& progress);
    bool ReceiveRaw(int64_t frames, int64_t bytesAnnounced, const std::string& target,
                    const DownloadProgress& progress);

    cartproto::IByteStream& m_stream;
    const std::atomic<bool>* m_stop;
    bool m_busy = false;
};

// Takes from a cart's ZIP only the members named szID + ".ecg", ".pace",
// ".lost" and ".over", into folder/<member name>; every other entry is passed
// over. Each member is capped at kMaxRecordBytes and all at kMaxCaseBytes,
// counted on the bytes unpacked. Results: the names written; empty on a
// damaged archive (nothing is left then).
std::vector<std::string> UnpackCartZip(const std::string& zipPath, const std::string& szID, const std::string& folder);

// A text the cart sent, as the workstation keeps it: well-formed UTF-8 as
// it came; anything else is the cart's GB2312 (read as GBK, a byte that fits
// neither becoming U+FFFD), which the windows would otherwise show as
// nothing.
std::string CartTextToUtf8(const std::string& text);

// Results: the statement text of number k ("text;") from the catalogue, or
// empty when the catalogue has no such entry.
std::string LookupStatementText(const std::string& catalogue, int k);

// The amplitude scale of a cart's samples against the workstation's: a
// cart count is 1.11111 workstation counts (2.25 uV each).
inline constexpr double kCartAmplitudeScale = 1.11111;

// Converts a cart's headerless 16-bit frames centred on 0 at `sourceRate_Hz`
// into the workstation's raw format with the general converter
// (interchange/SampleConversion.h): 1000 Hz, value x 1.11111 + 2048.
// Results: true when the target was written; false for a missing or empty
// source, a bad rate or a write error (no target is left then).
bool ConvertCartSamples(const std::string& source, const std::string& target, int channels, int sourceRate_Hz);

/*
 * Answers the commands that a computer sends over the USB or Wi-Fi sync link: it lists, sends and
 * deletes cases, and changes the clock, the identity and settings. Run takes one command byte, and
 * the handler it picks reads its own payload from the link and sends the answer. A link check, a
 * handshake or a stop while idle has to open the link before other commands are served. Case
 * commands carry a position in the list that ListCases builds, so that list comes first, and a
 * deletion also needs a selected case. The list and the activity live in g_DavaState, and a broken
 * link is remembered in m_lost, which ends up as Run's result.
 */
#include "cart/sync/DavaService.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/InterpretationRules.h"
#include "cart/analysis/Statements.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/gui/EtcFile.h"
#include "cart/sync/ProgramUpdate.h"
#include "cartproto/Exchange.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"

namespace cartsync {

// Shared beyond one service object: caseList is touched under caseLock, and the activity and mode
// values are read with atomic loads.
DavaState g_DavaState;

namespace sc = cartproto::sync;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kFirmwareVersion = " 1.6.16-TVX";
constexpr const char* kModelName = "TAVROA";
// The largest length that fits in a byte with bit 7 clear, as TextRecord also needs it.
constexpr size_t kIdentityMax = 127;
constexpr size_t kSettingField = 32;
// Limits of the waits: a payload that has begun, an acknowledgement, a
// confirmation of a deletion.
constexpr int kPayloadMs = 2000;
constexpr int kAckMs = 5000;
// With the one-second wait used on Wi-Fi, a silent peer is given up after about 11 seconds.
constexpr int kWifiAckTries = 11;

void SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A record: code, length, packed value.
std::vector<uint8_t> TextRecord(uint8_t code, const std::string& text)
{
    // Longer text is cut at 127 bytes, so the length byte never has bit 7 set and cannot be
    // mistaken for a command. The length counts the text before packing, not the packed bytes that
    // follow.
    const size_t n = std::min<size_t>(text.size(), 127);
    std::vector<uint8_t> record {code, static_cast<uint8_t>(n)};
    const auto packed = cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(text.data()), n);
    record.insert(record.end(), packed.begin(), packed.end());
    return record;
}

// The field records of a case row, in the table's column order. The table
// holds only the fields of codes 0 to 9, the ones both links send.
std::vector<std::pair<uint8_t, std::string>> CaseFields(const PatientInfo& p)
{
    // strnlen stops at the array's size, so a column that fills its array without a closing zero
    // is still read within bounds.
    std::vector<std::pair<uint8_t, std::string>> fields = {
        {0, std::string(p.szID, strnlen(p.szID, sizeof p.szID))},
        {1, std::string(p.szCaseID, strnlen(p.szCaseID, sizeof p.szCaseID))},
        {2, std::string(p.szName, strnlen(p.szName, sizeof p.szName))},
        {3, std::string(p.szDateTime, strnlen(p.szDateTime, sizeof p.szDateTime))},
        {4, std::to_string(p.iSex)},
        {5, std::to_string(p.iAge)},
        {8, std::to_string(p.iSys)},
        {9, std::to_string(p.iDia)},
        {6, std::to_string(p.iHeight)},
        {7, std::to_string(p.iWeight)},
    };
    std::vector<std::pair<uint8_t, std::string>> sent;
    // Empty texts are left out. The six numbers always have text, even "0", so between six and ten
    // fields remain.
    for (auto& field : fields)
        if (!field.second.empty())
            sent.push_back(field);
    return sent;
}

// A line break inside a value would start a new line in the settings file, so control characters
// are turned down. Bytes from 0x80 up pass, which lets non-English text through.
bool PlainSettingText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// A field that uses all 32 bytes has no closing zero, hence the bounded length.
std::string FieldText(const uint8_t* field)
{
    return std::string(reinterpret_cast<const char*>(field),
                       strnlen(reinterpret_cast<const char*>(field), kSettingField));
}

} // namespace

// Lists the numbers of the set flags from 11 to 199, each followed by a colon; flags needs at
// least 200 entries. Numbers 114 to 125 are held back and appear just before 126, if 126 is set
// and more than two of them are. With 12, 114, 115, 116 and 126 set the list is
// "12:114:115:116:126:"; without 116 it is "12:".
std::string StatementCodeList(const int32_t* flags)
{
    std::string list, held;
    int heldCount = 0;
    for (int k = 114; k <= 125; ++k)
        if (flags[k]) {
            held += std::to_string(k) + ":";
            ++heldCount;
        }
    for (int k = 11; k <= 199; ++k) {
        if (!flags[k] || (k >= 114 && k <= 125))
            continue;
        if (k == 126) {
            // With two or fewer held numbers, 126 is dropped together with them.
            if (heldCount > 2)
                list += held + "126:";
            continue;
        }
        list += std::to_string(k) + ":";
    }
    return list;
}

// The result has twelve places, each closed by a semicolon. A value that was not measured leaves
// its place empty, so the later ones keep their positions.
std::string MeasurementList(const int32_t* global, std::optional<int32_t> rV5, std::optional<int32_t> sV1)
{
    // The limit itself counts as not measured: for the first item 29 gives an empty place and 30
    // gives "30".
    auto plain = [](int32_t v, int32_t above) { return v > above ? std::to_string(v) : std::string(); };
    // Angles come in tenths of a degree, so 453 becomes "45.3"; -3600 and below mark a missing
    // axis.
    auto axis = [](int32_t v) {
        if (v <= -3600)
            return std::string();
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(static_cast<float>(v / 10.0)));
        return std::string(text);
    };
    // Thousandths are turned into units without the sign: -1250 becomes "1.25". A missing value
    // stays empty, while a measured zero reads "0.00".
    auto amplitude = [](std::optional<int32_t> v) {
        if (!v)
            return std::string();
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(static_cast<float>(std::abs(*v / 1000.0))));
        return std::string(text);
    };
    // The third global value goes before the second, so this order must not be tidied into index
    // order.
    const std::string items[12] = {plain(global[0], 29), plain(global[2], 0), plain(global[1], 0), plain(global[3], 0),
                                   plain(global[4], 0),  plain(global[5], 0), plain(global[6], 0), axis(global[7]),
                                   axis(global[8]),      axis(global[9]),     amplitude(rV5),      amplitude(sV1)};
    std::string list;
    for (const std::string& item : items)
        list += item + ";";
    return list;
}

// Prefers the saved .app file and analyses the recording again if that file is empty, absent or
// refused. If both ways fail, the two texts stay empty and CaseRecord leaves their records out.
CaseResultTexts CaseRecordResults(const std::string& base, int32_t sex, int32_t age)
{
    auto app = std::make_unique<AppFileContents>();
    bool haveResult = false;
    std::string refused;
    if (GetFileSize((base + ".app").c_str()) > 0 && ReadAppFile(base + ".app", *app, &refused)) {
        haveResult = true;
    } else {
        if (!refused.empty())
            CART_LOG("%s; analysed afresh\n", refused.c_str());
        haveResult =
            AnalyzeCaseDetailed(base.c_str(), 1, g_Settings.analylead, kLeadCount, app.get(), nullptr) == kAnalysisOk;
    }
    CaseResultTexts texts;
    if (!haveResult)
        return texts;
    // MeasureLeads takes the morphology as input, so it has to be worked out first.
    MorphologyNames morphology {};
    GetQrsMorphology(app->lead, morphology);
    int32_t flags[kStatementCount] = {};
    // The limits come from the present settings, even when the leads were read from a saved file,
    // so the statements can differ from those at recording time.
    const int32_t limits[2] = {g_Settings.analybrady, g_Settings.analytachg};
    MeasureLeads(app->lead, app->global, limits, morphology, sex, age, flags, kLeadCount,
                 LeadsWithoutSignal(app->lead));
    texts.statements = StatementCodeList(flags);
    // The first 13 integers of the structure are taken as they lie in memory. The assertion checks
    // the size alone; a change in the order of its members would silently shift the items in
    // MeasurementList.
    int32_t global[13];
    static_assert(sizeof(EcgGlobalMeasure) >= sizeof global);
    std::memcpy(global, &app->global, sizeof global);
    // A lead without signal gives no amplitude.
    const auto measured = [](const EcgLeadMeasure& lead, int32_t value) {
        return LeadMeasured(lead) ? std::optional<int32_t>(value) : std::nullopt;
    };
    // Lead 10 supplies the R amplitude for V5 and lead 6 the S depth for V1.
    texts.measures = MeasurementList(global, measured(app->lead[10], app->lead[10].rAmp),
                                     measured(app->lead[6], SWaveDepth_uV(app->lead[6])));
    return texts;
}

CDavaService::CDavaService(cartproto::IByteStream& link, SyncTransport transport, SyncHooks hooks)
    : m_link(link), m_transport(transport), m_hooks(std::move(hooks))
{
    // A caller that names no ring gets the shared live one. The other hooks may stay empty, as
    // they are tested before use.
    if (!m_hooks.ring)
        m_hooks.ring = &g_LiveSampleRing;
}

// Tries at least once, even with a timeout of 0. A negative read means that the link is gone,
// while 0 means nothing has come yet.
CDavaService::Wait CDavaService::ReadByte(uint8_t& byte, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int r = m_link.Read(&byte, 1);
        if (r < 0) {
            m_lost = true;
            return Wait::Lost;
        }
        if (r == 1)
            return Wait::Byte;
    } while (Clock::now() < deadline);
    return Wait::Timeout;
}

// The time limit covers all n bytes together. A timeout returns false without setting m_lost, so
// the link stays in use; bytes read until then are consumed.
bool CDavaService::ReadExact(uint8_t* buffer, size_t n, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
        int r = m_link.Read(buffer + got, static_cast<int>(n - got));
        if (r < 0) {
            m_lost = true;
            return false;
        }
        got += static_cast<size_t>(r);
        // Bytes that complete the payload are accepted even if they arrive just past the deadline.
        if (got < n && Clock::now() >= deadline)
            return false;
    }
    return true;
}

// A failed write marks the link as lost, which makes Run return false whatever the handler does
// with this result.
bool CDavaService::Send(const std::vector<uint8_t>& bytes)
{
    if (!cartproto::WriteAll(m_link, bytes.data(), bytes.size())) {
        m_lost = true;
        return false;
    }
    return true;
}

// Reads a case number of two 7-bit bytes, so at most 16383. On false the caller must just return:
// a bad byte has already been refused here, and a timeout gets no answer.
bool CDavaService::ReadIndex(int& index)
{
    uint8_t bytes[2];
    if (!ReadExact(bytes, 2, kPayloadMs))
        return false;
    // A byte with bit 7 set was sent as no part of a number: the index is
    // refused, not taken with the bit dropped (another case's).
    uint32_t value = 0;
    if (!cartproto::JoinDataBytes(bytes, 2, value)) {
        Send(sc::kRefuse);
        return false;
    }
    index = static_cast<int>(value);
    return true;
}

// Checks the index and copies the case's id under one lock, so the list cannot change between the
// two.
bool CDavaService::IndexValid(int index, std::string* id)
{
    std::lock_guard<std::mutex> guard(g_DavaState.caseLock);
    const auto& list = g_DavaState.caseList;
    if (index < 0 || index >= static_cast<int>(list.size()))
        return false;
    // Over Wi-Fi the client must have listed the cases through this service object; a list made by
    // another one does not count.
    if (m_transport == SyncTransport::Wifi && index >= m_listedCount)
        return false;
    if (id)
        *id = list[static_cast<size_t>(index)];
    return true;
}

// Returns 1 when the record is acknowledged, 0 when the peer aborts, and -1 when the link is lost
// or the peer stays silent too long. Bytes other than the known answers are skipped and the wait
// goes on.
int CDavaService::SendAcknowledged(const std::vector<uint8_t>& record)
{
    bool send = true;
    int failures = 0;
    for (;;) {
        if (send && !Send(record))
            return -1;
        send = false;
        uint8_t answer = 0;
        Wait w = ReadByte(answer, m_transport == SyncTransport::Wifi ? 1000 : kAckMs);
        if (w == Wait::Lost)
            return -1;
        if (w == Wait::Timeout || answer == 0x00) {
            // USB gives up at the first timeout or zero byte. Wi-Fi goes on waiting without
            // sending the record again, until 11 such failures have added up.
            if (m_transport == SyncTransport::Usb || ++failures >= kWifiAckTries)
                return -1;
            continue;
        }
        if (answer == sc::kAck)
            return 1;
        // This request is what puts the same record on the link a second time.
        if (answer == sc::kResend)
            send = true;
        else if (answer == sc::kAbort) {
            Send(sc::kAbort);
            return 0;
        }
    }
}

// The activity is changed elsewhere, in response to the posted key, so this posts, pauses and
// looks again, up to the given number of tries. If the wanted state already holds, no key is
// posted.
bool CDavaService::RequestActivity(int wanted, uint32_t flags, int tries)
{
    if (g_DavaState.nActivity.load() == wanted)
        return true;
    for (int i = 0; i < tries; ++i) {
        if (m_hooks.postGatherKey)
            m_hooks.postGatherKey(flags);
        SleepMs(m_hooks.keyPostPauseMs);
        // Reached on the last post is reached all the same.
        if (g_DavaState.nActivity.load() == wanted)
            return true;
    }
    return false;
}

// Returns false when the link is lost and true otherwise, so refused and ignored commands leave
// the connection open.
bool CDavaService::Run(uint8_t command)
{
    m_lost = false;
    // Bytes that are no command are dropped here. This also clears the data bytes left over from a
    // payload that was refused before it was read.
    if (!cartproto::IsCommandByte(command))
        return true;
    const bool wifi = m_transport == SyncTransport::Wifi;
    // Sorts out unknown bytes, and commands not served over Wi-Fi, before the link state is looked
    // at, so they get no answer even on a link that is not yet established.
    switch (command) {
    case sc::kLinkCheck:
    case sc::kHandshake:
    case sc::kProductText:
    case sc::kReadIdentity:
    case sc::kWriteIdentity:
    case sc::kSetClock:
    case sc::kListCases:
    case sc::kCaseRecord:
    case sc::kCaseData:
    case sc::kSelectCase:
    case sc::kDeleteSelected:
    case sc::kDeleteAll:
    case sc::kStartStream:
    case sc::kStop:
    case sc::kStreamRate:
    case sc::kAbort:
    case sc::kProgramUpdate:
        break;
    case sc::kPrintKey:
    case sc::kWriteSetting:
    case sc::kTestPrint:
    case sc::kRestart:
        if (wifi)
            return true; // not served over the network
        break;
    default:
        return true; // unknown bytes are ignored
    }
    // Until the link is established, a command other than these three is refused without its
    // payload being read. A stop opens the link when nothing is running.
    if (!m_established) {
        if (command == sc::kLinkCheck)
            m_established = LinkCheck();
        else if (command == sc::kHandshake)
            m_established = Handshake();
        else if (command == sc::kStop && g_DavaState.nActivity.load() == 0)
            m_established = Send(sc::kStop);
        else
            Send(sc::kRefuse);
        return !m_lost;
    }
    // The handlers' results are not needed here, because m_lost already tells whether the link
    // survived.
    switch (command) {
    case sc::kLinkCheck:
        LinkCheck();
        break;
    case sc::kHandshake:
        Handshake();
        break;
    case sc::kProductText:
        ProductText();
        break;
    case sc::kReadIdentity:
        ReadIdentity();
        break;
    case sc::kWriteIdentity:
        WriteIdentity();
        break;
    case sc::kSetClock:
        SetClock();
        break;
    case sc::kListCases:
        ListCases();
        break;
    case sc::kCaseRecord:
        CaseRecord();
        break;
    case sc::kCaseData:
        CaseData();
        break;
    case sc::kSelectCase:
        SelectCase();
        break;
    case sc::kDeleteSelected:
        DeleteSelected();
        break;
    case sc::kDeleteAll:
        DeleteAll();
        break;
    case sc::kStartStream:
        StartStream();
        break;
    case sc::kStop:
        Stop();
        break;
    case sc::kStreamRate:
        StreamRate();
        break;
    case sc::kAbort:
        Send(sc::kAbort);
        break;
    case sc::kProgramUpdate:
        ProgramUpdate();
        break;
    case sc::kPrintKey:
        // The key is ignored while a test print is marked as running.
        if (g_DavaState.testPrint.load() == 0 && m_hooks.pressPrintKey)
            m_hooks.pressPrintKey();
        break;
    case sc::kWriteSetting:
        WriteSetting();
        break;
    case sc::kTestPrint:
        TestPrint();
        break;
    case sc::kRestart:
        RestartCommand();
        break;
    default:
        break;
    }
    return !m_lost;
}

bool CDavaService::LinkCheck()
{
    return Send(sc::kLinkCheck);
}

bool CDavaService::Handshake()
{
    uint8_t key[sc::kHandshakeBytes] = {};
    // A late and a wrong key are answered alike, with a refusal, and the link stays unestablished
    // if it was so before.
    if (!ReadExact(key, sizeof key, kPayloadMs) || std::memcmp(key, sc::kHandshakeKey, sizeof key) != 0) {
        Send(sc::kRefuse);
        return false;
    }
    // The fill value matters for the first byte alone; the key overwrites the rest.
    std::vector<uint8_t> answer(1 + sc::kHandshakeBytes, sc::kHandshake);
    std::memcpy(answer.data() + 1, sc::kHandshakeKey, sc::kHandshakeBytes);
    return Send(answer);
}

bool CDavaService::ProductText()
{
    char product[128] = {};
    ReadOemValue("PRODUCT", true, product, sizeof product - 1);
    // The product name gives way so that the version is never cut: the version takes 11
    // characters, which leaves 116 of the 127 for the name.
    std::string text = std::string(product).substr(0, 127 - std::strlen(kFirmwareVersion)) + kFirmwareVersion;
    return Send(TextRecord(sc::kProductText, text));
}

bool CDavaService::ReadIdentity()
{
    char identity[kIdentityMax + 1] = {};
    const std::string file = CartProgramFile("oem/information.sys");
    // An identity that cannot be read and one that is empty both fall back to the model name, so
    // the answer always carries a text.
    if (GetValueFromEtcFile(file.c_str(), "RORO", "MYID", identity, sizeof identity - 1) != ETC_OK ||
        identity[0] == '\0')
        std::snprintf(identity, sizeof identity, "%s", kModelName);
    return Send(TextRecord(sc::kReadIdentity, identity));
}

bool CDavaService::WriteIdentity()
{
    uint8_t length = 0;
    if (!ReadExact(&length, 1, kPayloadMs))
        return false;
    // A length beyond the identity's buffer is refused before anything is
    // read into it; its data bytes are then dropped by the command loop.
    if (length > kIdentityMax) {
        return Send(sc::kRefuse);
    }
    // The length sent counts characters, so the number of bytes to read has to be worked out from
    // it.
    std::vector<uint8_t> packed(cartproto::PackedSize(length));
    if (!ReadExact(packed.data(), packed.size(), kPayloadMs))
        return false;
    std::vector<uint8_t> text(length);
    if (!cartproto::UnpackSevenBit(packed.data(), length, text.data()))
        return Send(sc::kRefuse);
    std::string identity(text.begin(), text.end());
    if (!PlainSettingText(identity))
        return Send(sc::kRefuse);
    const std::string file = CartProgramFile("oem/information.sys");
    SetValueToEtcFile(file.c_str(), "RORO", "MYID", identity.c_str());
    return Send(sc::kWriteIdentity);
}

bool CDavaService::SetClock()
{
    uint8_t b[6];
    if (!ReadExact(b, 6, kPayloadMs))
        return false;
    std::tm t {};
    // The year byte counts from 2000 and tm_year from 1900: 24 becomes 124, which is 2024.
    t.tm_year = 100 + b[0];
    t.tm_mon = b[1] - 1;
    t.tm_mday = b[2];
    t.tm_hour = b[3];
    t.tm_min = b[4];
    t.tm_sec = b[5];
    // Lets mktime decide whether daylight saving time applies.
    t.tm_isdst = -1;
    std::tm normalised = t;
    // mktime also carries over values out of range, so 31 April becomes 1 May, and the hook
    // receives that corrected date.
    if (std::mktime(&normalised) == static_cast<time_t>(-1))
        return Send(sc::kRefuse);
    if (m_hooks.setClock)
        m_hooks.setClock(normalised);
    return Send(sc::kSetClock);
}

// Takes a fresh snapshot of the archive. The indexes of later commands are positions in it, so a
// new listing may give the same index to another case.
bool CDavaService::ListCases()
{
    if (!CurrentPatientsDatabase() && OpenDatabase() != 0)
        return Send(sc::kRefuse);
    std::vector<PatientInfo> rows = QueryPatients(nullptr);
    // No rows can mean an empty archive or a failed query; a negative count tells that it failed.
    if (rows.empty() && GetPatientCount() < 0)
        return Send(sc::kRefuse);
    // 16383 is the largest number that two 7-bit bytes can carry.
    const size_t count = std::min<size_t>(rows.size(), 16383);
    {
        std::lock_guard<std::mutex> guard(g_DavaState.caseLock);
        g_DavaState.caseList.clear();
        for (size_t i = 0; i < count; ++i)
            g_DavaState.caseList.emplace_back(rows[i].szID, strnlen(rows[i].szID, sizeof rows[i].szID));
    }
    m_listedCount = static_cast<int>(count);
    uint8_t high, low;
    // A count of 300, for example, is 2 * 128 + 44 and travels as 2 and 44.
    cartproto::Split14(static_cast<int>(count), high, low);
    return Send({sc::kListCases, high, low});
}

bool CDavaService::SelectCase()
{
    int index = 0;
    if (!ReadIndex(index))
        return false;
    std::string id;
    // The row is looked up as well, because the case may have been deleted since the list was
    // made. After a refusal the earlier selection still stands.
    if (IndexValid(index, &id) && GetPatientByID(id.c_str())) {
        m_selectedCase = index;
        return Send(sc::kSelectCase);
    }
    return Send(sc::kRefuse);
}

bool CDavaService::DeleteSelected()
{
    std::string id;
    if (m_selectedCase < 0 || !IndexValid(m_selectedCase, &id))
        return Send(sc::kRefuse);
    // Asks the peer to confirm; nothing has been deleted up to this point.
    if (!Send(sc::kDeleteAll))
        return false;
    SleepMs(m_hooks.confirmPauseMs);
    uint8_t byte = 0;
    Wait w = ReadByte(byte, m_transport == SyncTransport::Wifi ? 1000 : kAckMs);
    if (w == Wait::Lost)
        return false;
    // Silence counts as a no, just like a wrong byte.
    if (w != Wait::Byte || byte != sc::kConfirm)
        return Send(sc::kRefuse);
    const bool rowDeleted = DeletePatientInfo(id.c_str()) == 1;
    DeleteCaseFiles(id.c_str());
    {
        std::lock_guard<std::mutex> guard(g_DavaState.caseLock);
        auto& list = g_DavaState.caseList;
        // The lock was free during the wait for the confirmation, so the list may have become
        // shorter and the position is checked again. The id was copied before the wait.
        if (m_selectedCase < static_cast<int>(list.size()))
            list.erase(list.begin() + m_selectedCase);
    }
    // Keeps the Wi-Fi limit in step with the list. The cases after the deleted one move down, so
    // index 5 becomes 4.
    if (m_listedCount > 0)
        --m_listedCount;
    if (!rowDeleted)
        Send(sc::kRefuse);
    const bool sent = Send(sc::kConfirm);
    if (m_hooks.refreshCaseCount)
        m_hooks.refreshCaseCount();
    return sent;
}

bool CDavaService::DeleteAll()
{
    {
        std::lock_guard<std::mutex> guard(g_DavaState.caseLock);
        // The list goes before the confirmation is asked for, so even after a refusal the peer
        // must list the cases again to use an index.
        g_DavaState.caseList.clear();
    }
    m_listedCount = 0;
    if (GetPatientCount() <= 0)
        return Send(sc::kRefuse);
    if (!Send(sc::kDeleteAll))
        return false;
    SleepMs(m_hooks.confirmPauseMs);
    uint8_t byte = 0;
    Wait w = ReadByte(byte, m_transport == SyncTransport::Wifi ? 1000 : kAckMs);
    if (w == Wait::Lost)
        return false;
    if (w != Wait::Byte || byte != sc::kConfirm)
        return Send(sc::kRefuse);
    // The call sits in the condition: the loop ends at the first result of 1, or after 12
    // attempts.
    for (int attempt = 0; attempt < 12 && DeleteAllPatients() != 1; ++attempt) {
    }
    const bool sent = Send(sc::kConfirm);
    if (m_hooks.refreshCaseCount)
        m_hooks.refreshCaseCount();
    return sent;
}

// Sends a header with the number of records, then the records one by one, each waiting for its
// acknowledgement.
bool CDavaService::CaseRecord()
{
    int index = 0;
    if (!ReadIndex(index))
        return false;
    std::string id;
    std::unique_ptr<PatientInfo> row;
    if (!IndexValid(index, &id) || !(row = GetPatientByID(id.c_str())))
        return Send(sc::kRefuse);
    const auto fields = CaseFields(*row);
    const auto [statements, measures] = CaseRecordResults(GetArchiveDir() + id, row->iSex, row->iAge);
    // The count goes out before the first record, so it has to follow the same empty tests as the
    // sending below. Ten fields with both result texts make 12.
    const int count = static_cast<int>(fields.size()) + (statements.empty() ? 0 : 1) + (measures.empty() ? 0 : 1);
    if (!Send({sc::kCaseRecord, static_cast<uint8_t>(count)}))
        return false;
    // An abort or a missing acknowledgement ends the command but not the connection, unless the
    // link itself is lost.
    for (const auto& [code, value] : fields)
        if (SendAcknowledged(TextRecord(code, value)) != 1)
            return !m_lost;
    if (!statements.empty() && SendAcknowledged(TextRecord(0x13, statements)) != 1)
        return !m_lost;
    if (!measures.empty() && SendAcknowledged(TextRecord(0x15, measures)) != 1)
        return !m_lost;
    return true;
}

// The header states the compressed size, so the whole recording is packed into a temporary file
// before the first byte is sent.
bool CDavaService::CaseData()
{
    int index = 0;
    if (!ReadIndex(index))
        return false;
    std::string id;
    std::unique_ptr<PatientInfo> row;
    if (!IndexValid(index, &id) || !(row = GetPatientByID(id.c_str())))
        return Send(sc::kRefuse);
    const std::string path = GetArchiveDir() + id + ".ecg";
    FILE* input = std::fopen(path.c_str(), "rb");
    if (!input)
        return Send(sc::kRefuse);
    // The compressed copy is an unnamed file: it goes when it is closed,
    // whichever way the command ends.
    FILE* packed = std::tmpfile();
    if (!packed) {
        std::fclose(input);
        return Send(sc::kRefuse);
    }
    const bool fullRate = g_DavaState.bTestMode.load() != 0;
    // Level -1 is zlib's default. A paced case uses the peak-keeping reduction, unless test mode
    // asks for the full rate.
    const int compressed = CompressCaseData(fileno(input), fileno(packed), -1, row->iPace != 0, fullRate);
    std::fclose(input);
    // The end position gives the size; the file then has to be rewound before the blocks are read.
    off_t end = ::lseek(fileno(packed), 0, SEEK_END);
    if (compressed != 0 || end < 0 || static_cast<uint64_t>(end) > sc::kMaxCaseDataBytes) {
        std::fclose(packed);
        return Send(sc::kRefuse);
    }
    ::lseek(fileno(packed), 0, SEEK_SET);
    if (!Send(sc::CaseDataHeader(static_cast<uint32_t>(end)))) {
        std::fclose(packed);
        return false;
    }
    uint8_t block[sc::kBlockBytes];
    for (;;) {
        ssize_t n = ::read(fileno(packed), block, sizeof block);
        if (n <= 0)
            break;
        // Each block waits for its acknowledgement before the next is read. The last block may be
        // shorter than the others.
        if (SendAcknowledged(cartproto::PackSevenBit(block, static_cast<size_t>(n))) != 1)
            break;
    }
    std::fclose(packed);
    return !m_lost;
}

bool CDavaService::Stop()
{
    const int tries = m_transport == SyncTransport::Wifi ? 15 : 20;
    // If nothing is running, the stop is confirmed at once. Otherwise the peer is refused when the
    // activity has not reached 0 after the last try.
    return Send(RequestActivity(0, 1, tries) ? sc::kStop : sc::kRefuse);
}

bool CDavaService::StreamRate()
{
    // The rate the frames really come at, on either link.
    const int rate = g_DavaState.bTestMode.load() ? sc::kFullRate : sc::kReducedRate;
    uint8_t high, low;
    cartproto::Split14(rate, high, low);
    return Send({sc::kStreamRate, high, low});
}

bool CDavaService::ProgramUpdate()
{
    // Four bytes of size, 7 bits each, are followed by the two parts of the version.
    uint8_t b[6];
    if (!ReadExact(b, 6, kPayloadMs))
        return false;
    // A size byte with bit 7 set is refused, not masked: the package would
    // be received to a wrong length.
    uint32_t size = 0;
    if (!cartproto::JoinDataBytes(b, 4, size))
        return Send(sc::kRefuse);
    char version[32];
    // A second part below 10 gets a leading zero: 1 and 6 give "1.06", 1 and 16 give "1.16".
    std::snprintf(version, sizeof version, b[5] <= 9 ? "%d.0%d" : "%d.%d", b[4], b[5]);
    // The package comes on the link the command came on.
    if (m_hooks.programUpdate)
        m_hooks.programUpdate(m_link, size, version);
    else
        ReceiveProgramUpdate(m_link, size, CartProgramFile("TAVROA_UPDATE"), CartPath(CartPathId::InternalStorage), {});
    return !m_lost;
}

bool CDavaService::WriteSetting()
{
    uint8_t selector = 0xFF;
    if (!ReadExact(&selector, 1, kPayloadMs))
        return false;
    // This selector has no payload and gets no answer.
    if (selector == 9)
        return true;
    // After the selector comes a fixed block of 3 + 3 * 32 = 99 bytes. It is read whole before its
    // contents are judged, so a refusal leaves none of it on the link.
    uint8_t unused[3];
    uint8_t section[kSettingField], key[kSettingField], value[kSettingField];
    if (!ReadExact(unused, 3, kPayloadMs) || !ReadExact(section, kSettingField, kPayloadMs) ||
        !ReadExact(key, kSettingField, kPayloadMs) || !ReadExact(value, kSettingField, kPayloadMs))
        return Send(sc::kRefuse);
    const std::string sectionText = FieldText(section), keyText = FieldText(key), valueText = FieldText(value);
    // Switches a language on or off by renaming its file between .ini and .ini_bk.
    if (selector == 5) {
        if (sectionText != "LANGITEMS" || keyText != "language")
            return Send(sc::kWriteSetting);
        // The last dot separates the ending: "French.ini_bk" gives the name "French" and the
        // ending "ini_bk".
        const size_t dot = valueText.rfind('.');
        if (dot == std::string::npos)
            return true;
        const std::string name = valueText.substr(0, dot), extension = valueText.substr(dot + 1);
        // The name builds a path: only a plain file name is taken.
        if (!IsBareName(name.c_str()))
            return Send(sc::kRefuse);
        // The language in use keeps its file; the command is acknowledged without a rename.
        if (name == g_Settings.language)
            return Send(sc::kWriteSetting);
        const std::string active = CartProgramFile("language/" + name + ".ini");
        const std::string withdrawn = active + "_bk";
        if (extension == "ini")
            std::rename(withdrawn.c_str(), active.c_str());
        else if (extension == "ini_bk")
            std::rename(active.c_str(), withdrawn.c_str());
        return Send(sc::kWriteSetting);
    }
    const char* file = selector == 0 ? "settings.ini" : selector == 1 ? "background.ini" : nullptr;
    // A ']' would close the section header early and a '=' would end the key early, so the line
    // could not be read back as it was written.
    if (!file || sectionText.empty() || keyText.empty() || !PlainSettingText(sectionText) ||
        !PlainSettingText(keyText) || !PlainSettingText(valueText) || sectionText.find(']') != std::string::npos ||
        keyText.find('=') != std::string::npos)
        return Send(sc::kRefuse);
    const std::string path = CartProgramFile(file);
    return Send(SetValueToEtcFile(path.c_str(), sectionText.c_str(), keyText.c_str(), valueText.c_str()) == ETC_OK
                    ? sc::kWriteSetting
                    : sc::kRefuse);
}

bool CDavaService::TestPrint()
{
    if (m_hooks.printRunning && m_hooks.printRunning())
        return true;
    // The same command starts and stops the test print, and testPrint remembers which comes next.
    // Run reads it too, to hold back the print key.
    if (g_DavaState.testPrint.load() == 0) {
        if (m_hooks.startTestPrint)
            m_hooks.startTestPrint();
        g_DavaState.testPrint = 1;
    } else {
        if (m_hooks.stopPrint)
            m_hooks.stopPrint();
        g_DavaState.testPrint = 0;
    }
    return true;
}

bool CDavaService::RestartCommand()
{
    uint8_t action = 0xFF;
    if (!ReadExact(&action, 1, kPayloadMs))
        return false;
    // Actions 0 to 2 are passed on to the hook as they are.
    if (action > 2)
        return Send(sc::kRefuse);
    // The answer goes out first, because the restart may end the program before it could be sent.
    const bool sent = Send(sc::kRestart);
    if (m_hooks.restart)
        m_hooks.restart(action);
    return sent;
}

} // namespace cartsync

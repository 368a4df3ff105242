// The workstation's own case download over a pty pair with the simulated
// cart: listing, downloading into the case store, stopping, re-downloading,
// a cut line, a cart that answers garbage, and deleting on the cart.
#include <gtest/gtest.h>

#include <zip.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/SerialPort.h"
#include "platform/TextEncoding.h"
#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/demo/DemoSignal.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CaseDownloadLink.h"
#include "workstation/core/CaseListText.h"
#include "workstation/core/LeadOffMaps.h"
#include "workstation/core/SerialPortStream.h"
#include "workstation/download/CaseDownloadJob.h"
#include "workstation/download/CaseImport.h"

namespace fs = std::filesystem;
using cartsim::CCaseCartSide;

namespace {

// The demo recording (1000 Hz, around 2048, 2.25 uV a count) as a cart
// sends it: 400 Hz, centred on 0, at the cart's scale.
cartsim::Bytes CartEcgFromDemo()
{
    // Resamples from 1000 to 400 Hz by taking a point every 2.5 frames, on the straight line
    // between its two neighbours: output frame 1 lies at 2.5, half-way between frames 2 and 3.
    std::vector<int16_t> demo = MakeDemoRecording(12);
    const size_t frames = demo.size() / 12;
    cartsim::Bytes bytes;
    // The bound keeps frame i + 1, which the interpolation reads, inside the recording.
    for (size_t o = 0; o * 2.5 + 1 < frames; ++o) {
        double at = o * 2.5;
        size_t i = static_cast<size_t>(at);
        double fraction = at - static_cast<double>(i);
        for (size_t lead = 0; lead < 12; ++lead) {
            double v = demo[i * 12 + lead] + (demo[(i + 1) * 12 + lead] - demo[i * 12 + lead]) * fraction;
            // The inverse of the download's conversion: 3048 lies 1000 above the zero line, and
            // 1000 / 1.11111 rounds to 900.
            int16_t s = static_cast<int16_t>(std::lround((v - 2048) / 1.11111));
            bytes.push_back(static_cast<uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Field 5 is the age and field 19 the statement codes; the first test below expects them back as
// the birth year 1979 and the two catalogue texts.
cartsim::SimCase DemoCase(const std::string& id, const std::string& name)
{
    cartsim::SimCase c = cartsim::MakeSimCase(id, name, "2019-05-06T10:20:30.000", 1);
    c.fields[5] = "40";
    c.fields[19] = "1:2:";
    c.ecg = CartEcgFromDemo();
    c.compress = true;
    return c;
}

// Joins a simulated cart to the real download code: the cart answers on one end of a terminal
// pair, and link talks to the other end through port and stream. SetUp makes an empty case store
// in a temporary folder; a test then calls StartCart, uses ListCases to enter download mode and
// fill the records, and runs a job function on them. The stop flag is shared by the link and the
// download job, so setting it from another thread ends a transfer.
class SerialDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Ok());
        programDir = temp.Path() + "/";
        archiveDir = programDir + "Archive";
        fs::create_directories(archiveDir);
        ASSERT_TRUE(OpenCaseDatabase(db, programDir)) << db.GetLastError();
        settings.programDir = programDir;
        settings.archiveDir = archiveDir;
        settings.catalogue = "str1=Sinus rhythm;\r\nstr2=Normal ECG;\r\n";
    }
    void StartCart(int cases, cartsim::CaseCartConfig config = {})
    {
        config.workstationDialect = true;
        auto side = std::make_unique<CCaseCartSide>(config);
        // The cases are added before Start takes the side over; after that they are reached
        // through sim.With. Keys run from 0001, and their four digits hold for up to nine cases.
        for (int i = 0; i < cases; ++i)
            side->cases.push_back(DemoCase("000" + std::to_string(i + 1), "Patient" + std::to_string(i + 1)));
        sim.Start(std::move(side));
        port = OpenComPort(sim.PortPath(), 115200);
        ASSERT_TRUE(port);
        stream = std::make_unique<SerialPortStream>(*port);
        link = std::make_unique<CCartDownloadLink>(*stream, &stop);
    }
    bool ListCases(std::vector<tgDEVICECASEINFO>& records)
    {
        int count = 0;
        // The steps run in this order and the first failure ends the listing. The identity read
        // here is kept in settings, from where the job takes it for the case's row.
        return link->EnterDownloadMode(true) && link->ReadIdentity(settings.identity) && link->ReadCaseCount(count) &&
               link->ReadCaseInfos(count, settings.catalogue, records);
    }
    int CountRows()
    {
        CADOParameter n;
        db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, n);
        return static_cast<int>(n.AsInteger());
    }

    TempFolder temp;
    std::string programDir, archiveDir;
    CADODatabase db;
    // Declared from the cart up to the link, so destruction runs the other way and the link goes
    // before the stream, port and cart it depends on.
    cartsim::CCartSimulator sim;
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<SerialPortStream> stream;
    std::unique_ptr<CCartDownloadLink> link;
    std::atomic<bool> stop {false};
    DownloadJobSettings settings;
};

} // namespace

TEST_F(SerialDownloadTest, ListsAndDownloadsTwoCasesThatAnalyse)
{
    StartCart(3);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    EXPECT_EQ(settings.identity, "ECG-100");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].szID, "0002");
    EXPECT_EQ(records[1].Sex, "Male");
    EXPECT_EQ(records[1].RowIndex, 1);

    DownloadOutcome outcome;
    // The selection leaves out row 1; the two chosen cases get consecutive numbers in the order of
    // the selection, and the result 1 means the job succeeded.
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, {0, 2}, settings, stop, {}, {}, outcome), 1);
    EXPECT_EQ(outcome.completed, (std::vector<int> {0, 2}));
    EXPECT_EQ(records[0].LocalCaseID, "0000001");
    EXPECT_EQ(records[2].LocalCaseID, "0000002");
    EXPECT_EQ(outcome.lastCaseId, "0000002");
    EXPECT_EQ(CountRows(), 2);

    CADORecordset rs(db);
    ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {std::string("0000002")}));
    std::string custom5, custom6, remark, checkTime, birthday;
    rs.GetFieldValue("Custom5", custom5);
    rs.GetFieldValue("Custom6", custom6);
    rs.GetFieldValue("CaseRemark", remark);
    rs.GetFieldValue("CheckTime", checkTime);
    rs.GetFieldValue("CaseBirthday", birthday);
    // The cart's identity and the case's key on that cart are both stored with the row, which ties
    // a local case to its origin.
    EXPECT_EQ(custom5, "ECG-100");
    EXPECT_EQ(custom6, "0003");
    EXPECT_EQ(remark, "Sinus rhythm;\r\nNormal ECG;\r\n");
    EXPECT_EQ(checkTime, "2019-05-06 10:20:30");
    // The age of 40 is taken off the recording's year; day and time are kept from it.
    EXPECT_EQ(birthday, "1979-05-06 10:20:30");

    // 9.6 s of demo at 400 Hz come back as 1000 Hz frames.
    const std::string folder = archiveDir + "/0000001";
    // A frame is 12 leads of 2 bytes, so the size divided by 24 is the number of frames.
    EXPECT_NEAR(static_cast<double>(fs::file_size(folder + "/ecg.kdx")) / 24, 9600, 5);
    EXPECT_TRUE(fs::exists(folder + "/Minnesota12.kdx"));
    std::string command = std::string(REANALYSE_TOOL) + " " + folder + " 12 > " + temp.Path() + "/out.txt 2>&1";
    if (fs::exists(REANALYSE_TOOL)) {
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(temp.Path() + "/out.txt");
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(line.find("HR="), std::string::npos) << line;
    }
    // No temporary stays beside the case folders.
    for (const auto& entry : fs::directory_iterator(archiveDir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // The cart's cases now match their rows.
    std::vector<tgDEVICECASEINFO> matches;
    ASSERT_TRUE(FindLocalCases(db, records, settings.identity, matches));
    // Row 1 was not downloaded, so two matches come back for three records.
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].szID, "0001");
    EXPECT_EQ(matches[0].LocalState, 2);
}

// The road of a patient's name: typed on the cart, listed by the download,
// kept in the case's row and shown on the start page's line. A Chinese cart
// sends its names in GB2312; a cart that keeps UTF-8 sends that; a case
// without a name sends no name field.
TEST_F(SerialDownloadTest, CartNamesReachTheCaseListAsText)
{
    struct Name {
        std::string sent;   // bytes on the line
        std::string listed; // UTF-8
    };
    // Sent and listed bytes differ only for the GB2312 name; the UTF-8 names must pass unchanged
    // and not be converted a second time.
    const Name names[] = {
        {"Grace Hopper", "Grace Hopper"},
        {"\xD5\xC5\xC8\xFD", "\xE5\xBC\xA0\xE4\xB8\x89"},         // 张三 in GB2312
        {"\xE6\x9D\x8E\xE5\x9B\x9B", "\xE6\x9D\x8E\xE5\x9B\x9B"}, // 李四 in UTF-8
        {"Zo\xC3\xAB M\xC3\xBCller", "Zo\xC3\xAB M\xC3\xBCller"},
        {"", ""},
    };
    StartCart(0);
    sim.With<CCaseCartSide>([&](CCaseCartSide& side) {
        for (size_t i = 0; i < std::size(names); ++i) {
            side.cases.push_back(DemoCase("000" + std::to_string(i + 1), names[i].sent));
            // Field 2 is the name; an empty one is left out altogether instead of being sent
            // blank.
            if (names[i].sent.empty())
                side.cases.back().fields.erase(2);
        }
    });
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    ASSERT_EQ(records.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(records[i].szName, names[i].listed) << i;

    std::vector<int> all;
    for (size_t i = 0; i < records.size(); ++i)
        all.push_back(static_cast<int>(i));
    DownloadOutcome outcome;
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, all, settings, stop, {}, {}, outcome), 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        CADORecordset rs(db);
        ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {records[i].LocalCaseID}));
        ASSERT_FALSE(rs.IsEOF());
        CASE_INFO row;
        ASSERT_TRUE(ReadCaseRecord(rs, row));
        EXPECT_EQ(row.CaseName, names[i].listed) << i;
        const CaseListFields fields {row.CaseID, " W12", row.CaseName, "", "2019-05-06 10:20:30", row.CaseRemark};
        const std::string line = FormatCaseListItem(fields, CaseListColumnWidths({fields}, false));
        EXPECT_TRUE(IsValidUtf8(line)) << i << ": the window would show no line";
        // An empty name would make the search text a single blank, which any line with a blank
        // contains.
        if (!names[i].listed.empty()) {
            EXPECT_NE(line.find(" " + names[i].listed), std::string::npos) << line;
        }
    }
}

TEST_F(SerialDownloadTest, StopInTheMiddleKeepsTheOldCaseWhole)
{
    cartsim::CaseCartConfig config;
    StartCart(1, config);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    DownloadOutcome outcome;
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, {0}, settings, stop, {}, {}, outcome), 1);
    const std::string file = archiveDir + "/0000001/ecg.kdx";
    const auto size = fs::file_size(file);
    // The cart sends no such file: as long as it is there, the folder is the old one.
    std::ofstream(archiveDir + "/0000001/marker.txt") << "old";

    // Re-download at the line rate and stop half-way: the old folder stays.
    sim.With<CCaseCartSide>([](CCaseCartSide& side) {
        // About 87 microseconds a byte is ten bits at 115200 baud, which stretches the transfer so
        // that the stop can fall inside it.
        side.Config().microsPerByte = 87;
        side.cases[0].compress = false; // raw bytes in zlib's stored form would be quick too
        side.cases[0].compress = true;
    });
    int asked = 0;
    // The case is already in the store, so the job asks before replacing it; 1 answers yes, and
    // the counter shows that it asked once.
    OverwriteQuestion yes = [&](const tgDEVICECASEINFO&) {
        ++asked;
        return 1;
    };
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.store(true);
    });
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadSelectedCases(*link, db, records, {0}, settings, stop, yes, {}, outcome), 0);
    stopper.join();
    // The stop has to act in the middle of the transfer, not after the case has come in.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(asked, 1);
    // Size, marker and row count together show that the half-received case replaced nothing.
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_TRUE(fs::exists(archiveDir + "/0000001/marker.txt"));
    EXPECT_EQ(CountRows(), 1);

    // A whole re-download replaces the folder and keeps the row's number.
    stop.store(false);
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { side.Config().microsPerByte = 0; });
    // The link enters download mode again after the stopped transfer, before the next case is
    // asked for.
    ASSERT_TRUE(link->EnterDownloadMode(false));
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, {0}, settings, stop, yes, {}, outcome), 1);
    EXPECT_FALSE(fs::exists(archiveDir + "/0000001/marker.txt"));
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(CountRows(), 1);
}

TEST_F(SerialDownloadTest, CutLineLeavesNoCaseBehind)
{
    cartsim::CaseCartConfig config;
    config.microsPerByte = 87;
    StartCart(1, config);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    // The listing is complete before the timer starts, so the line is cut during the download
    // itself.
    std::thread cutter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sim.Unplug();
    });
    DownloadOutcome outcome;
    EXPECT_EQ(DownloadSelectedCases(*link, db, records, {0}, settings, stop, {}, {}, outcome), 0);
    cutter.join();
    // Neither a row nor a folder may remain; an empty Archive also means that the prepared
    // temporary folder was removed.
    EXPECT_EQ(CountRows(), 0);
    EXPECT_TRUE(fs::is_empty(archiveDir));
}

TEST_F(SerialDownloadTest, GarbageAnswersFailTheLinkCheck)
{
    cartsim::CaseCartConfig config;
    config.garbage = true;
    StartCart(2, config);
    // Garbage must end in a refusal within a bounded time, not in endless retries.
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(link->EnterDownloadMode(true));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8));
}

TEST_F(SerialDownloadTest, DeletesFromTheHighestNumberAndRenumbers)
{
    StartCart(7);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    // From the highest row down, a deletion does not shift the rows still to go. Taking row 2
    // first would turn row 5 into the old row 6 and delete 0007 instead of 0006.
    ASSERT_TRUE(DeleteSelectedCases(*link, records, {5, 2}));
    ASSERT_EQ(records.size(), 5u);
    // The local records are numbered anew from 0, to match the numbers the cart now uses.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(records[static_cast<size_t>(i)].RowIndex, i);
    sim.With<CCaseCartSide>([](CCaseCartSide& side) {
        ASSERT_EQ(side.cases.size(), 5u);
        // 0003 and 0006 are gone, so 0004 has moved up to position 2.
        EXPECT_EQ(side.cases[2].fields[0], "0004");
    });
    ASSERT_TRUE(DeleteSelectedCases(*link, records, {0, 1, 2, 3, 4}));
    EXPECT_TRUE(records.empty());
    sim.With<CCaseCartSide>([](CCaseCartSide& side) { EXPECT_TRUE(side.cases.empty()); });
}

TEST_F(SerialDownloadTest, RefusedDeleteAllIsAFailure)
{
    cartsim::CaseCartConfig config;
    config.refuseDelete = true;
    StartCart(2, config);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    // A refusal must leave the local list as it was, or it would no longer match the cart.
    EXPECT_FALSE(DeleteSelectedCases(*link, records, {0, 1}));
    EXPECT_EQ(records.size(), 2u);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A ZIP transfer: only the members named after the case's key are taken;
// an entry that names a path outside, or any other name, is passed over.
TEST_F(SerialDownloadTest, ZipTransferTakesOnlyTheExpectedMembers)
{
    StartCart(1);
    cartsim::Bytes ecg = CartEcgFromDemo();
    // Marks frame for frame with the 400-Hz recording: pace spikes at frames
    // 40 and 400, the right arm off over frames 200 to 299, leads I and II
    // overloaded at frame 1000.
    const size_t frames = ecg.size() / 24;
    std::string pace(frames, '\0');
    pace[40] = pace[400] = 1;
    std::string lost(frames * 2, '\0');
    for (size_t f = 200; f < 300; ++f)
        lost[2 * f] = 1;
    std::string over(frames * 2, '\0');
    over[2 * 1000] = 3;
    std::string archivePath = temp.Path() + "/cart.zip";
    {
        int error = 0;
        zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        auto add = [&](const char* name, const void* data, size_t size) {
            // libzip does not copy the buffer here but reads it when the archive is closed, so the
            // data must live until zip_close.
            zip_source_t* source = zip_source_buffer(archive, data, size, 0);
            ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_OVERWRITE), 0);
        };
        add("0001.ecg", ecg.data(), ecg.size());
        add("0001.pace", pace.data(), pace.size());
        add("0001.lost", lost.data(), lost.size());
        add("0001.over", over.data(), over.size());
        // Two members that must be passed over: a path that leads out of the folder, and a name
        // that only begins like an expected one.
        add("../evil.txt", "evil", 4);
        add("0001.ecg.extra", "x", 1);
        ASSERT_EQ(zip_close(archive), 0);
    }
    std::ifstream in(archivePath, std::ios::binary);
    cartsim::Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sim.With<CCaseCartSide>([&](CCaseCartSide& side) { side.cases[0].zip = zip; });

    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(ListCases(records));
    DownloadOutcome outcome;
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, {0}, settings, stop, {}, {}, outcome), 1);
    const std::string folder = archiveDir + "/0000001";
    // The cart said 400 Hz (0x93): 9.6 s at 1000 Hz, ceil(frames x 2.5).
    const size_t converted = (frames * 5 + 1) / 2;
    // The integer formula rounds frames x 2.5 up: 3840 frames give 9600, and 3841 would give 9603.
    EXPECT_NEAR(static_cast<double>(converted), 9600, 5);
    EXPECT_EQ(fs::file_size(folder + "/ecg.kdx"), converted * 24);
    // The marks went to 1000 Hz with it: a spike at frame i lands on frame
    // floor(2.5 i); a state over source frames [a, b) covers the new frames
    // whose floor(0.4 o) lies there, [2.5 a, 2.5 b).
    std::string paceAt1000(converted, '\0');
    // 40 x 2.5 = 100 and 400 x 2.5 = 1000; each spike stays a single frame and is not widened.
    paceAt1000[100] = paceAt1000[1000] = 1;
    EXPECT_EQ(ReadBytes(folder + "/pmsW.kdx"), paceAt1000);
    std::string lostAt1000(converted * 2, '\0');
    for (size_t o = 500; o < 750; ++o)
        lostAt1000[2 * o] = 1; // right arm off: bit 0 in both layouts
    EXPECT_EQ(ReadBytes(folder + "/LostW.kdx"), lostAt1000);
    std::string overAt1000(converted * 2, '\0');
    // floor(0.4 x 2502) is 1000 but floor(0.4 x 2503) is 1001, so the one source frame fills three
    // new ones.
    for (size_t o : {2500, 2501, 2502})
        overAt1000[2 * o] = 3;
    EXPECT_EQ(ReadBytes(folder + "/OverW.kdx"), overAt1000);
    // Places where ../evil.txt could land, depending on the folder it was unpacked from.
    EXPECT_FALSE(fs::exists(archiveDir + "/evil.txt"));
    EXPECT_FALSE(fs::exists(folder + "/evil.txt"));
    EXPECT_FALSE(fs::exists(temp.Path() + "/evil.txt"));
    EXPECT_FALSE(fs::exists(folder + "/unpacked"));
}

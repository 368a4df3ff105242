/*
 * Exports a raw sample file with its case data as an aECG XML document. ExportAecgXml checks the
 * lead layout, selects a range of whole frames, reads it and decodes the 16-bit samples;
 * BuildAecgDocument turns them into text, and the result is written atomically to the output path.
 * Samples are interleaved, one value per channel in each frame, and frames are 1 ms apart.
 * SafeFileNamePart stands apart from this path and reduces a text to characters fit for a file
 * name.
 */
#include "workstation/interchange/AecgExport.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <uuid/uuid.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string NewUuidText()
{
    uuid_t id;
    uuid_generate(id);
    // A UUID's text has 36 characters, plus the terminating zero.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

std::string GenderCode(const std::string& sex)
{
    // The sex may arrive as a Chinese word, an English word or a digit. Anything else gives an
    // empty text, for which BuildAecgDocument writes nullFlavor UNK.
    if (sex == "男" || sex == "Male" || sex == "0")
        return "M";
    if (sex == "女" || sex == "Female" || sex == "1")
        return "F";
    return {};
}

std::string TimeText(const SYSTEMTIME& t)
{
    return FormatAecgTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The check time plus whole seconds, calendar carried over.
std::string TimeTextAfter(const SYSTEMTIME& t, long long seconds)
{
    // A tm counts years from 1900 and months from 0. The round trip through seconds carries over
    // every field: 31 December 2024, 23:59:50 plus 15 seconds gives 20250101000005.
    std::tm fields {};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    // UTC arithmetic: the stamps carry no zone, and no DST gap may shift them.
    const std::time_t start = timegm(&fields);
    const std::time_t end = start + static_cast<std::time_t>(seconds);
    std::tm out {};
    gmtime_r(&end, &out);
    return FormatAecgTime(out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec);
}

void AppendInt(std::string& out, long long value)
{
    // The longest long long, with its sign, takes 20 characters, so the conversion cannot run out
    // of room.
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

} // namespace

std::string BuildAecgDocument(const CASE_INFO& caseInfo, int leadSystem, int channelCount,
                              const std::vector<int16_t>& samples, const std::string& uuid,
                              const SampleFilters& filters)
{
    const std::string checkTime = TimeText(caseInfo.CheckTime);
    // The division drops an incomplete last frame, and a channel count of zero or less gives no
    // frames instead of a division by zero.
    const size_t frames = channelCount > 0 ? samples.size() / static_cast<size_t>(channelCount) : 0;
    // The series runs from the first to the last sample (1 ms apart).
    const long long lastSecond = frames > 0 ? static_cast<long long>((frames - 1) / 1000) : 0;

    CXmlWriter xml;
    // Allows about 7 bytes per sample; this is an estimate, and the text still grows if it needs
    // more. The max keeps a negative channel count from turning into a huge size.
    xml.Reserve(8192 + frames * static_cast<size_t>(std::max(channelCount, 0)) * 7);
    xml.Open("AnnotatedECG")
        .Attribute("xmlns", "urn:hl7-org:v3")
        .Attribute("xmlns:voc", "urn:hl7-org:v3/voc")
        .Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance")
        .Attribute("xsi:schemaLocation", "urn:hl7-org:v3 ../schema/PORT_MT020001.xsd")
        .Attribute("type", "Observation");
    xml.Empty("id", {{"root", uuid}});
    xml.Empty("code", {{"code", "93000"}, {"codeSystem", "2.16.840.1.113883.6.12"}, {"codeSystemName", "CPT-4"}});
    xml.Open("effectiveTime").Empty("center", {{"value", checkTime}}).Close();

    xml.Open("componentOf").Open("timepointEvent").Open("componentOf").Open("subjectAssignment");
    xml.Open("subject").Open("trialSubject");
    xml.Empty("id", {{"root", "2.16.840.1.113883.3.456"}, {"extension", caseInfo.CaseID}});
    xml.Empty("code", {{"code", "ENROLLED"}, {"codeSystem", "2.16.840.1.113883.5.111"}});
    xml.Open("subjectDemographicPerson");
    xml.TextElement("name", caseInfo.CaseName);
    const std::string gender = GenderCode(caseInfo.CaseSex);
    if (gender.empty())
        xml.Empty("administrativeGenderCode", {{"nullFlavor", "UNK"}});
    else
        xml.Empty("administrativeGenderCode", {{"code", gender}, {"codeSystem", "2.16.840.1.113883.5.1"}});
    // The birthday is judged against today's local date, and the birthTime element is left out
    // when it is not usable.
    SYSTEMTIME today;
    GetLocalTime(today);
    if (IsUsableBirthday(caseInfo.CaseBirthday, today)) {
        char birth[16];
        std::snprintf(birth, sizeof birth, "%04d%02d%02d", caseInfo.CaseBirthday.wYear, caseInfo.CaseBirthday.wMonth,
                      caseInfo.CaseBirthday.wDay);
        xml.Empty("birthTime", {{"value", birth}});
    }
    xml.Close().Close().Close(); // subjectDemographicPerson, trialSubject, subject
    // The schema wants the trial identified; a resting ECG belongs to none.
    xml.Open("componentOf").Open("clinicalTrial");
    xml.Empty("id", {{"root", "2.16.840.1.113883.3.456"}, {"extension", "RESTING-ECG"}});
    xml.Close().Close();
    xml.Close().Close().Close().Close(); // subjectAssignment .. componentOf

    xml.Open("component").Open("series");
    xml.Empty("code", {{"code", "RHYTHM"}, {"codeSystem", "2.16.840.1.113883.5.4"}});
    // The end is the time of the last sample in whole seconds: 10000 frames give 9999 / 1000 = 9
    // seconds after the check time.
    xml.Open("effectiveTime")
        .Empty("low", {{"value", checkTime}})
        .Empty("high", {{"value", TimeTextAfter(caseInfo.CheckTime, lastSecond)}})
        .Close();
    const struct {
        const char* filter;
        const char* quantity;
        double hz;
    } declared[] = {{kAecgLowPassFilterCode, kAecgCutoffFrequencyCode, filters.lowPassHz},
                    {kAecgHighPassFilterCode, kAecgCutoffFrequencyCode, filters.highPassHz},
                    {kAecgNotchFilterCode, kAecgNotchFrequencyCode, filters.notchHz}};
    for (const auto& [filter, quantity, hz] : declared) {
        // Written this way, the test skips NaN as well as zero and negative values, so only
        // filters with a real frequency are declared.
        if (!(hz > 0))
            continue;
        char value[32];
        // The %g format writes no trailing zeros: 150.0 becomes 150 and 0.05 stays 0.05.
        std::snprintf(value, sizeof value, "%g", hz);
        xml.Open("controlVariable").Open("controlVariable");
        xml.Empty("code", {{"code", filter}, {"codeSystem", kMdcCodeSystem}, {"codeSystemName", "MDC"}});
        xml.Open("component").Open("controlVariable");
        xml.Empty("code", {{"code", quantity}, {"codeSystem", kMdcCodeSystem}, {"codeSystemName", "MDC"}});
        xml.Empty("value", {{"xsi:type", "PQ"}, {"value", value}, {"unit", "Hz"}});
        xml.Close().Close().Close().Close();
    }
    xml.Open("component").Open("sequenceSet");
    xml.Open("component").Open("sequence");
    // This one time axis serves all lead sequences that follow: a start time and a fixed step,
    // with no time per sample.
    xml.Empty("code", {{"code", "TIME_ABSOLUTE"}, {"codeSystem", "2.16.840.1.113883.5.4"}});
    xml.Open("value").Attribute("xsi:type", "GLIST_TS");
    xml.Empty("head", {{"value", checkTime}});
    xml.Empty("increment", {{"value", "0.001"}, {"unit", "s"}});
    xml.Close().Close().Close(); // value, sequence, component

    int leads = 0;
    // For any other lead system codes stays null and leads stays 0, so the loop below never reads
    // it and the document holds only the time sequence.
    const char* const* codes = nullptr;
    int zeroLine = 0;
    if (leadSystem == kAecgWilsonLeads) {
        // Channels beyond the table have no code and are not written; the frame stride below still
        // uses the full channelCount.
        leads = std::min(channelCount, kWilsonLeadCodeCount);
        codes = kWilsonLeadCodes.data();
        zeroLine = kWilsonRawBaseline;
    } else if (leadSystem == kAecgFrankLeads) {
        leads = std::min(channelCount, kFrankLeadCodeCount);
        codes = kFrankLeadCodes.data();
    }
    std::string digits;
    digits.reserve(frames * 6);
    for (int lead = 0; lead < leads; ++lead) {
        digits.clear();
        for (size_t k = 0; k < frames; ++k) {
            // With 12 channels, lead 2 of frame 3 is sample 3 * 12 + 2 = 38.
            const int16_t raw = samples[k * static_cast<size_t>(channelCount) + static_cast<size_t>(lead)];
            if (k)
                digits += ' ';
            // Converts counts to whole microvolts, 2.25 per count: a Wilson sample of 2248 is 200
            // above the zero line and gives 450. Frank samples have their zero line at 0.
            AppendInt(digits, RoundHalfAway((raw - zeroLine) * 1000.0 / kRawCountsPerMv));
        }
        xml.Open("component").Open("sequence");
        xml.Empty("code", {{"code", codes[lead]}, {"codeSystem", "2.16.840.1.113883.6.24"}, {"codeSystemName", "MDC"}});
        xml.Open("value").Attribute("xsi:type", "SLIST_PQ");
        // Origin 0 and scale 1 uV declare that the digits are already microvolts; changing the
        // conversion above means changing these too.
        xml.Empty("origin", {{"value", "0"}, {"unit", "uV"}});
        xml.Empty("scale", {{"value", "1"}, {"unit", "uV"}});
        xml.TextElement("digits", digits);
        xml.Close().Close().Close();
    }
    // Finish closes the five elements still open here, from sequenceSet out to AnnotatedECG.
    return xml.Finish();
}

int ExportAecgXml(const std::string& samplePath, const std::string& outputPath, const CASE_INFO& caseInfo,
                  int leadSystem, int channelCount, int64_t byteOffset, bool wholeFile, std::string* error)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0;
    };
    // Wilson recordings may have 1 to 18 channels, Frank recordings exactly 3. At least one
    // channel is needed, as the frame size is a divisor below.
    if (channelCount < 1 || byteOffset < 0 || (leadSystem == kAecgWilsonLeads && channelCount > kWilsonLeadCodeCount) ||
        (leadSystem == kAecgFrankLeads && channelCount != kFrankLeadCodeCount))
        return fail("no aECG of " + std::to_string(channelCount) + " leads of that lead system");
    const int fd = OpenRegularFileForReading(samplePath);
    if (fd < 0)
        return fail("cannot read " + samplePath + ": " + std::strerror(errno));
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size < byteOffset) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        close(fd);
        return fail("cannot read " + samplePath + ": " +
                    (status.st_size < byteOffset ? "it ends before the samples asked for" : std::strerror(err)));
    }
    const int64_t frameBytes = 2LL * channelCount;
    // Moves the start back to a frame boundary, or every channel would appear under another lead's
    // code. With 12 channels a frame is 24 bytes, so offset 100 becomes 96.
    int64_t offset = byteOffset / frameBytes * frameBytes;
    int64_t length = std::min<int64_t>(status.st_size - offset, frameBytes * kAecgExportSamples);
    // The whole file replaces the window worked out above, but a byteOffset beyond the end has
    // already been refused.
    if (wholeFile) {
        offset = 0;
        length = status.st_size;
    }
    // Cuts off a trailing partial frame, which also keeps the length even for the 16-bit samples:
    // 100 bytes of 12 channels become 96, or 48 samples.
    length = length / frameBytes * frameBytes;
    std::vector<int16_t> samples(static_cast<size_t>(length / 2));
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    int64_t done = 0;
    // pread may deliver less than asked, so reading goes on until the range is full. An
    // interrupted call is repeated, and 0 bytes means the file has shrunk since fstat.
    while (done < length) {
        const ssize_t n = pread(fd, bytes.data() + done, static_cast<size_t>(length - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = errno;
            close(fd);
            return fail("cannot read " + samplePath + ": " + (n == 0 ? "it became shorter" : std::strerror(err)));
        }
        done += n;
    }
    close(fd);
    // The low byte comes first whatever the host's byte order: bytes 0x00 0x08 give 2048, and 0xFF
    // 0xFF gives -1 through the cast.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // Swapping with an empty vector releases the memory before the document text is built; clear
    // would keep the capacity.
    std::vector<unsigned char>().swap(bytes); // an hour's recording is 86 MB
    const std::string document =
        BuildAecgDocument(caseInfo, leadSystem, channelCount, samples, NewUuidText(), ReadSampleFilters(samplePath));
    return WriteFileAtomically(outputPath, document, error) ? 1 : 0;
}

int ExportAecgXml(const std::string& samplePath, const std::string& outputPath, const CASE_INFO& caseInfo,
                  int leadSystem, int channelCount, int64_t byteOffset)
{
    // The setting decides between the whole file, when it is 1, and the window starting at
    // byteOffset.
    return ExportAecgXml(samplePath, outputPath, caseInfo, leadSystem, channelCount, byteOffset,
                         CSystemSettingStore::aEcgTime == 1);
}

std::string SafeFileNamePart(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The limit counts bytes, not characters: a Chinese character of three UTF-8 bytes becomes
        // three underscores. Different texts can give the same name, as a/b and a_b do.
        if (out.size() >= 64)
            break;
        const bool safe =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += safe ? c : '_';
    }
    return out.empty() ? "_" : out;
}

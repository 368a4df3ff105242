// Small routines every part of the cart uses: file size, sleeping, serial
// speed codes, case time stamps, archive space, the idle delays of the
// settings, the drift-filter list, the pace-mark latch of stored-case
// printing and the device serial number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>

// Size of a file in bytes; 0 when it cannot be examined.
long long GetFileSize(const char* path);

// Waits with select and no descriptors. Results: select's result.
int SleepSelect(int descriptorCount, long seconds, long microseconds);

// The shell's fixed pauses (the start-up pause, the gaps between board
// commands, countdowns) as they run: their nominal length in milliseconds
// scaled by the percentage set (100 unless tests shorten them).
int ShellDelayMs(int nominalMs);
void SetShellDelayPercent(int percent);
// Sleeps ShellDelayMs(nominalMs).
void ShellSleepMs(int nominalMs);

// The termios speed of the highest standard rate not above baud.
speed_t BaudToSpeed(int baud);

// The current local time as a case identity "%04d%02d%02d%02d%02d%02d"
// (15 bytes) and as "%04d-%02d-%02d %02d:%02d:%02d" (20 bytes).
void FormatCaseTimeTexts(char* caseId, char* dateTime);

// Fills a patient record's szID and szDateTime with the current time.
template <typename Patient>
void FormatCaseTimes(Patient& patient)
{
    FormatCaseTimeTexts(patient.szID, patient.szDateTime);
}

// Size and free space in KiB of the archive's file system (the USB disk
// when storagedevice is 1, else the internal flash). Results: 1; 0 when
// the file system cannot be examined (both set to 0).
// Disks beyond 4 TiB are scaled down alike, so the free share stays
// right where KiB would not fit.
int GetArchiveFsUsage(unsigned& totalKiB, unsigned& freeKiB);

// Measures a storage's size and free space in bytes; results 1, or 0 when
// it cannot be measured.
using StorageMeasure =
    std::function<int(const std::string& mountPoint, unsigned long long& totalBytes, unsigned long long& freeBytes)>;

// The measure GetArchiveFsUsage takes; empty: statfs of the mount point.
// The desktop cart's storage is a folder on the host, whose disk says
// nothing of how full the cart's own storage would be.
void SetStorageMeasure(StorageMeasure measure);

// The idle delays in seconds for the setting values; 0 is never/off.
int LampTimeoutSeconds(int lamp);
int ScreenSaverTimeoutSeconds(int screensaver);
int AutoPowerOffTimeoutSeconds(int autodown);

// Drift-filter list of the display settings: the stored ecgdft value of
// list position a + b, and the list position of the current ecgdft; the
// list depends on the two factory drift switches.
int DFTdropdownbarnum2filenum(int a, int b);
int DFTfilenum2dropdownbarnum();

// Stored-case printing drops every fifth sample; a pace mark on a dropped
// sample moves to the next kept one. Results: 0 for a dropped sample, 1 for
// a kept one.
int LatchPaceMark(int sampleNumber, uint8_t* paceMark);
void ResetPaceLatch();

// The device serial number without spaces, CR and LF, into a buffer of at
// least 40 bytes. Results: 0; -1 when it cannot be read or is empty.
int getSerialno(char* buffer);

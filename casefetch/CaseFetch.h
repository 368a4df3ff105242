#pragma once
// Public interface of the case-download library. Loaded at run time by
// file name; the host looks the nine functions up in ordinal order
// (StartDownloadCase = 1 ... StartDownloadSpecifiedCasesEx = 9).

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdint.h>
#endif

// Every text is NUL-terminated and cut to its field's size minus one.
typedef struct CaseInformation {
    char index[100];
    char index_in_device[100];
    char time[100];
    char name[100];
    char sex[100];
    char caseid[100];
    char officeid[100];
    char inhospitalid[100];
    char sickroomid[100];
    char bedid[100];
    char diagnoses[1024];
    char minnesota[1024];
    char HR[20];
    char PRInterval[20];
    char PDuration[20];
    char QRSDuration[20];
    char TDuration[20];
    char QTInterval[20];
    char QTcInterval[20];
    char PAxis[20];
    char QRSAxis[20];
    char TAxis[20];
    char R_V5[20];
    char S_V1[20];
} CaseInformation;
#ifdef __cplusplus
static_assert(sizeof(CaseInformation) == 3288);
#endif

typedef struct SpecifiedCaseInfo {
    int32_t index;
    int32_t deleteAfterDownload;
    char namePrefix[260];
    int32_t infoSupplied;
    CaseInformation info;
} SpecifiedCaseInfo;
#ifdef __cplusplus
static_assert(sizeof(SpecifiedCaseInfo) == 3560);
#endif

typedef struct CaseDateTime {
    int32_t year, month, day, hour, minute, second;
} CaseDateTime;
#ifdef __cplusplus
static_assert(sizeof(CaseDateTime) == 24);
#endif

typedef void (*DownloadNotifyProc)(int code, int value);

// ReadCaseInformation fills up to this many records: the buffer must hold
// them all (328800 bytes).
enum { kCaseInformationCapacity = 100 };

int StartDownloadCase(int port, int intervalMs, const char* folder, DownloadNotifyProc callback);
void StopDownloadCase(void);
int CheckPort(int port);
int DownloadCaseInformation(int port, const char* infoPath, DownloadNotifyProc callback, const CaseDateTime* from,
                            const CaseDateTime* to);
void StopDownloadInformation(void);
int StartDownloadSpecifiedCases(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases, int count,
                                DownloadNotifyProc callback);
int ReadCaseInformation(const char* path, CaseInformation* buffer);
int CheckPortEx(int port, int timeout);
int StartDownloadSpecifiedCasesEx(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                  int count, DownloadNotifyProc callback, int option);
#ifdef __cplusplus
}
#endif

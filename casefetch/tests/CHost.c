/* An outside host program in plain C: loads the library by file name, binds
 * its nine functions by name in ordinal order, lists the cart's cases and
 * downloads the first one through the callback.
 * Usage: casefetch_c_host <library> <port number> <work folder>
 * Exit status 0 when the case list and the download both ended well. */
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "casefetch/CaseFetch.h"
#include "casefetch/tests/HostBinding.h"

/* Holds the last code other than 11 that Notify received, or -1 while none has come. It is atomic
   because the callback may run on another thread while main polls it. */
static atomic_int g_lastCode = -1;
static atomic_int g_progressCalls = 0;

static void Notify(int code, int value)
{
    (void)value;
    /* Code 11 is counted but not stored, so a progress call can't overwrite an ending code before
       the poll sees it. */
    if (code == 11)
        atomic_fetch_add(&g_progressCalls, 1);
    else
        atomic_store(&g_lastCode, code);
}

/* Polls every 10 ms, so 60 seconds means 6000 looks. Returns 1 once the wanted code is the last
   one stored, 0 on timeout. */
static int WaitForCode(int wanted, int seconds)
{
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (int i = 0; i < seconds * 100; ++i) {
        int code = atomic_load(&g_lastCode);
        if (code == wanted)
            return 1;
        /* Codes 0, 11, 15 and 16 and the initial -1 keep the wait going; any other code ends it at
           once as a failure. */
        if (code >= 0 && code != 0 && code != 11 && code != 16 && code != 15)
            return 0;
        nanosleep(&pause, NULL);
    }
    return 0;
}

/* Each failing step returns its own status, from 2 for bad arguments to 8 for a failed download. */
int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s library port folder\n", argv[0]);
        return 2;
    }
    void* slots[9];
    void* library = BindCaseFetch(argv[1], slots);
    if (!library)
        return 3;
    /* The slots are untyped, so each cast must match the exported signature exactly; the compiler
       can't check it. */
    int (*checkPortEx)(int, int) = (int (*)(int, int))slots[7];
    int (*downloadInformation)(int, const char*, DownloadNotifyProc, const CaseDateTime*, const CaseDateTime*) =
        (int (*)(int, const char*, DownloadNotifyProc, const CaseDateTime*, const CaseDateTime*))slots[3];
    int (*readInformation)(const char*, CaseInformation*) = (int (*)(const char*, CaseInformation*))slots[6];
    int (*startSpecifiedEx)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc, int) =
        (int (*)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc, int))slots[8];
    void (*stopInformation)(void) = (void (*)(void))slots[4];
    void (*stopDownload)(void) = (void (*)(void))slots[1];

    int port = atoi(argv[2]);
    if (!checkPortEx(port, 5)) {
        fprintf(stderr, "no cart on port %d\n", port);
        return 5;
    }
    char infoPath[300];
    snprintf(infoPath, sizeof infoPath, "%s/info.xml", argv[3]);
    if (!downloadInformation(port, infoPath, Notify, NULL, NULL) || !WaitForCode(16, 60)) {
        fprintf(stderr, "case list failed, last code %d\n", atomic_load(&g_lastCode));
        return 6;
    }
    /* The reader is given no size, so the buffer has the full capacity. */
    CaseInformation* records = calloc(kCaseInformationCapacity, sizeof(CaseInformation));
    int count = readInformation(infoPath, records);
    printf("cases %d\n", count);
    if (count < 1)
        return 7;
    SpecifiedCaseInfo* one = calloc(1, sizeof(SpecifiedCaseInfo));
    one->index = atoi(records[0].index);
    one->infoSupplied = 1;
    one->info = records[0];
    /* Clears the list's 16 before starting; done afterwards, it could erase a code the download
       had already sent. */
    atomic_store(&g_lastCode, -1);
    if (!startSpecifiedEx(port, 0, argv[3], one, 1, Notify, 2) || !WaitForCode(15, 60)) {
        fprintf(stderr, "download failed, last code %d\n", atomic_load(&g_lastCode));
        return 8;
    }
    printf("downloaded %s, progress calls %d\n", records[0].name, atomic_load(&g_progressCalls));
    /* Both stops come before dlclose, after which the bound pointers must not be called. */
    stopInformation();
    stopDownload();
    free(one);
    free(records);
    dlclose(library);
    return 0;
}

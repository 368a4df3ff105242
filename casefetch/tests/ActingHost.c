/* A host program in plain C that acts on what it hears: it starts one road
 * of the library, and the first time its callback hears a given code it
 * calls one of the nine functions from inside the callback. Then it waits
 * until it has heard, after that call, each of the codes it was told to wait
 * for, stops what still runs as a host does before it unloads the library,
 * unloads it and prints what it heard.
 *
 * Usage: casefetch_acting_host LIBRARY PORT FOLDER ROAD CODE CALL WAIT
 *   ROAD  all (StartDownloadCase), chosen (cases 0 and 1 of the cart, each
 *         deleted once stored, option 2) or list (DownloadCaseInformation
 *         into FOLDER/list/cases.xml)
 *   CODE  the code whose first hearing makes the call
 *   CALL  the name of one of the nine functions
 *   WAIT  codes to hear after the call, comma-separated, each a choice of
 *         codes joined by "|" ("-" for none); each is met by a code of its
 *         own
 *
 * Output, one line each, in order: "code C V" for every code heard (a run of
 * one notice is told once, with " xN" after it), "call NAME RESULT MS" where
 * the call was made, then "overlap" if two calls of the callback ever ran at
 * once, "waited" or "timeout", and "done" once the library is unloaded.
 * Exit status 0 when the road started and CODE was heard. */
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "casefetch/CaseFetch.h"
#include "casefetch/tests/HostBinding.h"

typedef int (*StartAllFn)(int, int, const char*, DownloadNotifyProc);
typedef void (*StopFn)(void);
typedef int (*CheckPortFn)(int);
typedef int (*InformationFn)(int, const char*, DownloadNotifyProc, const CaseDateTime*, const CaseDateTime*);
typedef int (*SpecifiedFn)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc);
typedef int (*ReadFn)(const char*, CaseInformation*);
typedef int (*CheckPortExFn)(int, int);
typedef int (*SpecifiedExFn)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc, int);

static void* g_slots[9];
static int g_port;
static const char* g_folder;
static char g_listPath[1024];
static SpecifiedCaseInfo g_chosen[2];
static CaseInformation g_records[kCaseInformationCapacity];

/* What was heard; entries with code -1 are the call (value: its result). */
enum { kMostHeard = 100000 };
typedef struct Heard {
    int code;
    int value;
    long repeats;
    long ms; /* the call's time */
} Heard;
static Heard g_heard[kMostHeard];
static atomic_int g_count = 0;
static atomic_int g_inCallback = 0;
static atomic_int g_overlap = 0;

static int g_actOn;
static int g_call = -1;
static atomic_int g_acted = 0;

static void Notify(int code, int value);

static long NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

static void Note(int code, int value, long ms)
{
    int n = atomic_load(&g_count);
    if (n > 0 && code >= 0 && g_heard[n - 1].code == code && (code == 4 || code == 5 || code == 11)) {
        ++g_heard[n - 1].repeats;
        return;
    }
    if (n >= kMostHeard)
        return;
    g_heard[n].code = code;
    g_heard[n].value = value;
    g_heard[n].repeats = 1;
    g_heard[n].ms = ms;
    atomic_store(&g_count, n + 1);
}

static int Call(int which)
{
    switch (which) {
    case 0:
        return ((StartAllFn)g_slots[0])(g_port, 0, g_folder, Notify);
    case 1:
        ((StopFn)g_slots[1])();
        return 0;
    case 2:
        return ((CheckPortFn)g_slots[2])(g_port);
    case 3:
        return ((InformationFn)g_slots[3])(g_port, g_listPath, Notify, NULL, NULL);
    case 4:
        ((StopFn)g_slots[4])();
        return 0;
    case 5:
        return ((SpecifiedFn)g_slots[5])(g_port, 0, g_folder, g_chosen, 2, Notify);
    case 6:
        return ((ReadFn)g_slots[6])(g_listPath, g_records);
    case 7:
        return ((CheckPortExFn)g_slots[7])(g_port, 5);
    case 8:
        return ((SpecifiedExFn)g_slots[8])(g_port, 0, g_folder, g_chosen, 2, Notify, 2);
    }
    return -1;
}

static void Notify(int code, int value)
{
    if (atomic_fetch_add(&g_inCallback, 1) != 0)
        atomic_store(&g_overlap, 1);
    Note(code, value, 0);
    if (code == g_actOn && !atomic_load(&g_acted)) {
        long before = NowMs();
        int result = Call(g_call);
        Note(-1, result, NowMs() - before);
        atomic_store(&g_acted, 1);
    }
    atomic_fetch_sub(&g_inCallback, 1);
}

/* Results: 1 when each group of WAIT has a code of its own heard after the
 * call: the first one heard of the group's codes that no earlier group took. */
static int HeardAll(const char* wait)
{
    if (strcmp(wait, "-") == 0)
        return 1;
    int n = atomic_load(&g_count);
    int from = 0;
    while (from < n && g_heard[from].code != -1)
        ++from;
    static char taken[kMostHeard];
    memset(taken, 0, (size_t)n);
    char groups[256];
    snprintf(groups, sizeof groups, "%s", wait);
    char* saveGroup = NULL;
    for (char* group = strtok_r(groups, ",", &saveGroup); group; group = strtok_r(NULL, ",", &saveGroup)) {
        int codes[16];
        int choices = 0;
        char* saveChoice = NULL;
        for (char* choice = strtok_r(group, "|", &saveChoice); choice && choices < 16;
             choice = strtok_r(NULL, "|", &saveChoice))
            codes[choices++] = atoi(choice);
        int found = 0;
        for (int i = from + 1; i < n && !found; ++i)
            for (int c = 0; c < choices && !found; ++c)
                if (!taken[i] && g_heard[i].code == codes[c])
                    found = taken[i] = 1;
        if (!found)
            return 0;
    }
    return 1;
}

static void Pause(void)
{
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: %s library port folder road code call wait\n", argv[0]);
        return 2;
    }
    g_port = atoi(argv[2]);
    g_folder = argv[3];
    snprintf(g_listPath, sizeof g_listPath, "%s/list/cases.xml", argv[3]);
    const char* road = argv[4];
    g_actOn = atoi(argv[5]);
    for (int k = 0; k < 9; ++k)
        if (strcmp(argv[6], kNames[k]) == 0)
            g_call = k;
    const char* wait = argv[7];
    if (g_call < 0) {
        fprintf(stderr, "no function %s\n", argv[6]);
        return 2;
    }
    void* library = BindCaseFetch(argv[1], g_slots);
    if (!library)
        return 3;
    for (int i = 0; i < 2; ++i) {
        g_chosen[i].index = i;
        g_chosen[i].deleteAfterDownload = 1;
    }

    int started = 0;
    if (strcmp(road, "all") == 0)
        started = ((StartAllFn)g_slots[0])(g_port, 0, g_folder, Notify);
    else if (strcmp(road, "chosen") == 0)
        started = ((SpecifiedExFn)g_slots[8])(g_port, 0, g_folder, g_chosen, 2, Notify, 2);
    else if (strcmp(road, "list") == 0)
        started = ((InformationFn)g_slots[3])(g_port, g_listPath, Notify, NULL, NULL);
    if (!started) {
        fprintf(stderr, "the road %s did not start\n", road);
        return 4;
    }
    const long bound = NowMs() + 15000;
    while (!atomic_load(&g_acted) && NowMs() < bound)
        Pause();
    int waited = 0;
    while (atomic_load(&g_acted) && !(waited = HeardAll(wait)) && NowMs() < bound)
        Pause();
    /* What still runs is stopped, as before an unload. */
    ((StopFn)g_slots[1])();
    ((StopFn)g_slots[4])();
    dlclose(library);

    int n = atomic_load(&g_count);
    for (int i = 0; i < n; ++i) {
        if (g_heard[i].code == -1)
            printf("call %s %d %ld\n", kNames[g_call], g_heard[i].value, g_heard[i].ms);
        else if (g_heard[i].repeats > 1)
            printf("code %d %d x%ld\n", g_heard[i].code, g_heard[i].value, g_heard[i].repeats);
        else
            printf("code %d %d\n", g_heard[i].code, g_heard[i].value);
    }
    if (atomic_load(&g_overlap))
        printf("overlap\n");
    printf("%s\n", waited ? "waited" : "timeout");
    printf("done\n");
    return atomic_load(&g_acted) ? 0 : 5;
}

/* A host program in plain C that acts on what it hears: it starts one road
 * of the library, and the first time its callback hears a given code it
 * calls one of the nine functions, at one of several moments. Then it waits
 * until it has heard, after that call, each of the codes it was told to wait
 * for, stops what still runs as a host does before it unloads the library,
 * unloads it and prints what it heard.
 *
 * Usage: casefetch_acting_host LIBRARY PORT FOLDER ROAD CODE CALL WAIT MOMENT SEED
 *   ROAD   all (StartDownloadCase), chosen (cases 0 and 1 of the cart, each
 *          deleted once stored, option 2), first (case 0 alone, so) or list
 *          (DownloadCaseInformation into FOLDER/list/cases.xml)
 *   CODE   the code whose first hearing makes the call
 *   CALL   the name of one of the nine functions, or several joined by "+"
 *          (called in turn; the last one's result is printed)
 *   WAIT   codes to hear after the call, comma-separated, each a choice of
 *          codes joined by "|" ("-" for none); each is met by a code of its
 *          own
 *   MOMENT callback       the callback calls CALL
 *          thread         a second host thread calls CALL while the
 *                         callback waits for it (at most 300 ms)
 *          exit-thread    the callback calls CALL and a second host thread
 *                         ends the program (exit) meanwhile
 *          exit-callback  a second host thread calls CALL and the callback
 *                         ends the program meanwhile
 *          race           a second host thread calls StopDownloadCase and
 *                         the callback calls CALL after a wait of 0-400 us;
 *                         the whole program runs on one processor and the
 *                         second thread only when no other would, so a
 *                         thread woken by a lock it lets go runs first
 *   SEED   chooses the waits of the exit moments and of the race
 *
 * Output, one line each, in order: "code C V" for every code heard (a run of
 * one notice is told once, with " xN" after it), "call NAME RESULT MS" where
 * the call began ("unreturned NAME" when an exit came first), then "overlap" if two calls of the callback ever ran at
 * once, "waited" or "timeout", and "done"; a program ended by an exit
 * moment prints "exit" before "done", once the library has ended.
 * Exit status 0 when the road started and CODE was heard. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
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

enum Moment { kCallback, kThread, kExitThread, kExitCallback, kRace };

static void* g_slots[9];
static int g_port;
static const char* g_folder;
static char g_listPath[1024];
static char g_callName[256];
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
static int g_count = 0;
static pthread_mutex_t g_heardLock = PTHREAD_MUTEX_INITIALIZER;
static atomic_int g_inCallback = 0;
static atomic_int g_overlap = 0;

static int g_actOn;
static int g_calls[8];
static int g_callCount = 0;
static enum Moment g_moment = kCallback;
static unsigned g_seed = 1;
static atomic_int g_acted = 0;   /* the call has returned */
static atomic_int g_exiting = 0; /* an exit moment began */
static int g_waited = 0;
static atomic_int g_printed = 0;

/* The second host thread's one job. */
enum Job { kNoJob, kJobCall, kJobExit, kJobStop };
static pthread_mutex_t g_jobLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_jobCame = PTHREAD_COND_INITIALIZER;
static enum Job g_job = kNoJob;
static long g_jobWaitUs = 0;
static atomic_int g_jobDone = 0;

static void Notify(int code, int value);

static long NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

static void SleepUs(long us)
{
    struct timespec pause = {us / 1000000L, (us % 1000000L) * 1000L};
    nanosleep(&pause, NULL);
}

/* The next of the seeded waits. */
static long RandomUs(long most)
{
    return (long)(rand_r(&g_seed) % (unsigned)(most + 1));
}

static void Note(int code, int value, long ms)
{
    pthread_mutex_lock(&g_heardLock);
    int n = g_count;
    if (n > 0 && code >= 0 && g_heard[n - 1].code == code && (code == 4 || code == 5 || code == 11)) {
        ++g_heard[n - 1].repeats;
    } else if (n < kMostHeard) {
        g_heard[n].code = code;
        g_heard[n].value = value;
        g_heard[n].repeats = 1;
        g_heard[n].ms = ms;
        g_count = n + 1;
    }
    pthread_mutex_unlock(&g_heardLock);
}

static int CallOne(int which)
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

/* Makes CALL, noted where it began (what is heard later came after it)
 * with its result and time once it returns. */
static void Call(void)
{
    Note(-1, -1, 0);
    pthread_mutex_lock(&g_heardLock);
    int at = g_count - 1;
    pthread_mutex_unlock(&g_heardLock);
    long before = NowMs();
    int result = -1;
    for (int i = 0; i < g_callCount; ++i)
        result = CallOne(g_calls[i]);
    pthread_mutex_lock(&g_heardLock);
    g_heard[at].value = result;
    g_heard[at].ms = NowMs() - before;
    g_heard[at].repeats = 0; /* returned */
    pthread_mutex_unlock(&g_heardLock);
    atomic_store(&g_acted, 1);
}

static void Hand(enum Job job, long waitUs)
{
    pthread_mutex_lock(&g_jobLock);
    g_job = job;
    g_jobWaitUs = waitUs;
    pthread_cond_signal(&g_jobCame);
    pthread_mutex_unlock(&g_jobLock);
}

static void* SecondThread(void* unused)
{
    (void)unused;
    if (g_moment == kRace) {
        /* Runs only when nothing else would: the callback, woken by a lock
         * this thread lets go, goes on before this thread's next step. */
        struct sched_param lowest = {0};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
    }
    pthread_mutex_lock(&g_jobLock);
    while (g_job == kNoJob)
        pthread_cond_wait(&g_jobCame, &g_jobLock);
    enum Job job = g_job;
    long waitUs = g_jobWaitUs;
    pthread_mutex_unlock(&g_jobLock);
    if (job == kJobCall) {
        Call();
    } else if (job == kJobStop) {
        ((StopFn)g_slots[1])();
    } else if (job == kJobExit) {
        SleepUs(waitUs);
        exit(0);
    }
    atomic_store(&g_jobDone, 1);
    return NULL;
}

static void Act(void)
{
    switch (g_moment) {
    case kCallback:
        Call();
        break;
    case kThread: {
        Hand(kJobCall, 0);
        const long bound = NowMs() + 300;
        while (!atomic_load(&g_jobDone) && NowMs() < bound)
            SleepUs(1000);
        break;
    }
    case kExitThread:
        atomic_store(&g_exiting, 1);
        Hand(kJobExit, RandomUs(3000));
        Call();
        break;
    case kExitCallback:
        atomic_store(&g_exiting, 1);
        Hand(kJobCall, 0);
        SleepUs(RandomUs(3000));
        exit(0);
    case kRace:
        Hand(kJobStop, 0);
        SleepUs(RandomUs(400));
        Call();
        break;
    }
}

static void Notify(int code, int value)
{
    if (atomic_fetch_add(&g_inCallback, 1) != 0)
        atomic_store(&g_overlap, 1);
    Note(code, value, 0);
    static atomic_int started = 0;
    if (code == g_actOn && atomic_exchange(&started, 1) == 0)
        Act();
    atomic_fetch_sub(&g_inCallback, 1);
}

/* Results: 1 when each group of WAIT has a code of its own heard after the
 * call: the first one heard of the group's codes that no earlier group took. */
static int HeardAll(const char* wait)
{
    if (strcmp(wait, "-") == 0)
        return 1;
    pthread_mutex_lock(&g_heardLock);
    int n = g_count;
    int from = 0;
    while (from < n && g_heard[from].code != -1)
        ++from;
    static char taken[kMostHeard];
    memset(taken, 0, (size_t)n);
    char groups[256];
    snprintf(groups, sizeof groups, "%s", wait);
    char* saveGroup = NULL;
    int all = 1;
    for (char* group = strtok_r(groups, ",", &saveGroup); group && all; group = strtok_r(NULL, ",", &saveGroup)) {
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
        all = found;
    }
    pthread_mutex_unlock(&g_heardLock);
    return all;
}

/* Prints what was heard, once: at the end of main, or where an exit moment
 * ends the program, after the library's own end. */
static void PrintHeard(void)
{
    if (atomic_exchange(&g_printed, 1))
        return;
    pthread_mutex_lock(&g_heardLock);
    for (int i = 0; i < g_count; ++i) {
        if (g_heard[i].code == -1 && g_heard[i].repeats == 0)
            printf("call %s %d %ld\n", g_callName, g_heard[i].value, g_heard[i].ms);
        else if (g_heard[i].code == -1)
            printf("unreturned %s\n", g_callName);
        else if (g_heard[i].repeats > 1)
            printf("code %d %d x%ld\n", g_heard[i].code, g_heard[i].value, g_heard[i].repeats);
        else
            printf("code %d %d\n", g_heard[i].code, g_heard[i].value);
    }
    pthread_mutex_unlock(&g_heardLock);
    if (atomic_load(&g_overlap))
        printf("overlap\n");
    if (atomic_load(&g_exiting))
        printf("exit\n");
    else
        printf("%s\n", g_waited ? "waited" : "timeout");
    printf("done\n");
    fflush(stdout);
}

/* Runs the whole program on the one processor the calling thread may run
 * on first. */
static void OnOneProcessor(void)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

static int ParseCalls(const char* text)
{
    char names[256];
    snprintf(names, sizeof names, "%s", text);
    snprintf(g_callName, sizeof g_callName, "%s", text);
    char* save = NULL;
    for (char* name = strtok_r(names, "+", &save); name; name = strtok_r(NULL, "+", &save)) {
        int found = -1;
        for (int k = 0; k < 9; ++k)
            if (strcmp(name, kNames[k]) == 0)
                found = k;
        if (found < 0 || g_callCount == 8) {
            fprintf(stderr, "no function %s\n", name);
            return 0;
        }
        g_calls[g_callCount++] = found;
    }
    return g_callCount > 0;
}

static int ParseMoment(const char* text)
{
    static const char* const kMoments[] = {"callback", "thread", "exit-thread", "exit-callback", "race"};
    for (int m = 0; m < 5; ++m) {
        if (strcmp(text, kMoments[m]) == 0) {
            g_moment = (enum Moment)m;
            return 1;
        }
    }
    fprintf(stderr, "no moment %s\n", text);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 10) {
        fprintf(stderr, "usage: %s library port folder road code call wait moment seed\n", argv[0]);
        return 2;
    }
    g_port = atoi(argv[2]);
    g_folder = argv[3];
    snprintf(g_listPath, sizeof g_listPath, "%s/list/cases.xml", argv[3]);
    const char* road = argv[4];
    g_actOn = atoi(argv[5]);
    const char* wait = argv[7];
    if (!ParseCalls(argv[6]) || !ParseMoment(argv[8]))
        return 2;
    g_seed = (unsigned)strtoul(argv[9], NULL, 10);
    if (g_moment == kRace)
        OnOneProcessor();
    /* Registered before the library loads: runs after the library's end. */
    atexit(PrintHeard);
    void* library = BindCaseFetch(argv[1], g_slots);
    if (!library)
        return 3;
    for (int i = 0; i < 2; ++i) {
        g_chosen[i].index = i;
        g_chosen[i].deleteAfterDownload = 1;
    }
    pthread_t second;
    if (pthread_create(&second, NULL, SecondThread, NULL) != 0)
        return 6;
    pthread_detach(second);

    int started = 0;
    if (strcmp(road, "all") == 0)
        started = ((StartAllFn)g_slots[0])(g_port, 0, g_folder, Notify);
    else if (strcmp(road, "chosen") == 0 || strcmp(road, "first") == 0)
        started =
            ((SpecifiedExFn)g_slots[8])(g_port, 0, g_folder, g_chosen, strcmp(road, "first") == 0 ? 1 : 2, Notify, 2);
    else if (strcmp(road, "list") == 0)
        started = ((InformationFn)g_slots[3])(g_port, g_listPath, Notify, NULL, NULL);
    if (!started) {
        fprintf(stderr, "the road %s did not start\n", road);
        return 4;
    }
    const long bound = NowMs() + 15000;
    while (!atomic_load(&g_acted) && !atomic_load(&g_exiting) && NowMs() < bound)
        SleepUs(5000);
    if (atomic_load(&g_exiting)) {
        /* Another thread ends the program: nothing here may unload the
         * library under it. */
        for (;;)
            SleepUs(100000);
    }
    while (atomic_load(&g_acted) && !(g_waited = HeardAll(wait)) && NowMs() < bound)
        SleepUs(5000);
    /* What still runs is stopped, as before an unload; so is a second
     * thread's stop of a race, which must return first. */
    if (g_moment == kRace) {
        while (!atomic_load(&g_jobDone) && NowMs() < bound + 10000)
            SleepUs(1000);
    }
    ((StopFn)g_slots[1])();
    ((StopFn)g_slots[4])();
    dlclose(library);
    PrintHeard();
    return atomic_load(&g_acted) ? 0 : 5;
}

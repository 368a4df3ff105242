#pragma once
/* How the C host programs bind the library: by file name, then its nine
 * functions by name in ordinal order (StartDownloadCase = 1 ...
 * StartDownloadSpecifiedCasesEx = 9). */

#include <dlfcn.h>
#include <stdio.h>

static const char* const kNames[9] = {"StartDownloadCase",
                                      "StopDownloadCase",
                                      "CheckPort",
                                      "DownloadCaseInformation",
                                      "StopDownloadInformation",
                                      "StartDownloadSpecifiedCases",
                                      "ReadCaseInformation",
                                      "CheckPortEx",
                                      "StartDownloadSpecifiedCasesEx"};

/* Loads the library and fills slots[k] with function k + 1. Results: the
 * library's handle; NULL, said on standard error, when it does not load or
 * lacks a function. */
static void* BindCaseFetch(const char* path, void* slots[9])
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return NULL;
    }
    for (int k = 0; k < 9; ++k) {
        slots[k] = dlsym(library, kNames[k]);
        if (!slots[k]) {
            fprintf(stderr, "missing %s\n", kNames[k]);
            dlclose(library);
            return NULL;
        }
    }
    return library;
}

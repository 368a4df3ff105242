// Printer jobs of the host-based laser printers that take the page as a
// JBIG-compressed bitmap: ZjStream, XQX and HBPL, each framed by PJL text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The encoder's output: the 20-byte header first, then data blocks of at
// most 65536 bytes.
struct JbigChain {
    std::vector<std::vector<uint8_t>> blocks;
    bool failed = false;
};

// The encoders' output callback: context is the JbigChain to append to.
void AppendToJbigChain(unsigned char* start, size_t length, void* context);

// model, p1..p3 and the resolution factor come from the printer table (2, 0,
// 0, 0, 2 for every entry). Results: 0; -1 when the file could not be written
// or the page could not be encoded.
int WriteZjsJob(std::FILE* file, const uint8_t* page, int model, int p1, int p2, int p3, int resolutionFactor);
// Mode 2 writes no page.
int WriteXqxJob(std::FILE* file, const uint8_t* page, int mode);
int WriteHbplJob(std::FILE* file, const uint8_t* page);

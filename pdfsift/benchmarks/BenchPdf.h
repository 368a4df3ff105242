#pragma once
// A large report-like PDF for the benchmarks: pages whose Flate content
// draws twelve traces, each page with an uncompressed image, written with
// one classic cross-reference table.

#include <cstddef>
#include <string>

namespace pdfsift::bench {

// Writes a PDF of about totalBytes with exactly objectCount objects
// (catalog, page tree, then a page, its content and its image per page).
// Results: true when written.
bool WriteBenchPdf(const std::string& path, size_t totalBytes = 10'000'000, int objectCount = 2000);

} // namespace pdfsift::bench

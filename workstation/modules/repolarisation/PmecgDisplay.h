// What the pacemaker ECG window shows, worked out without the window: the
// pages of the gain choices, the statistics row of the pacing ratios, the
// beat counter and the columns of the pace-mark strip.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pmecg {

// The gain list: 0 "5", 1 "10", 2 ... 4 "10" on 2 ... 4 pages, 5 "20",
// 6 ... 8 "20" on 2 ... 4 pages (mm/mV).
inline constexpr int kGainEntries = 9;
inline constexpr int kMaxPages = 4;

// The wave pane's gain index (0 5, 1 10, 2 20 mm/mV) of a gain entry; an
// entry outside the list is taken as entry 1.
int GainIndexOfEntry(int entry);
// Pages of a gain entry: 1, or 2 ... 4.
int PageCount(int entry);
// Leads on each page but the last, for 12, 15 or 18 leads.
int LeadsPerPage(int entry, int leads);
// Whether lead `lead` (from 0) is on page `page` (from 1) of the entry; the
// last page takes every lead left.
bool LeadOnPage(int entry, int leads, int page, int lead);
// The shown flag of every lead for a page.
std::vector<int> PageLeads(int entry, int leads, int page);

// The eight cells of the statistics row (classes DD, AP, AOS, VP, VUS, VOS,
// VFB, VO): "--" for a case without a pacemaker (pace field "0"), the ratio
// in per cent with two decimals and "%" for a paced case ("1"), empty for
// any other pace field.
std::array<std::string, 8> RatioCells(const std::string& casePace, const double* ratios);
// The column captions of the statistics row.
const char* ClassCaption(int index);

// The beat counter: "i+1/N" for beat i of N, "i/0" without beats.
std::string BeatCounter(int index, int beatCount);

// The pane columns (from 0) of the pace-mark strip: column k stands for the
// frames [k x msPerPixel, (k + 1) x msPerPixel) of `pace` (one byte a frame,
// nonzero at a pulse); a column is listed once however many flagged frames
// it covers.
std::vector<int> PaceMarkColumns(const std::vector<uint8_t>& pace, int columns, double msPerPixel);

} // namespace pmecg

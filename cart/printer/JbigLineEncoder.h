// JBIG encoding of a bitmap produced one row at a time, so a page needs no
// whole converted copy in memory. The stream is the one JBIG-KIT writes for
// a single plane and layer with the same order, options, L0 and MX: the
// header carries the order and options as given; the data (typical
// prediction of rows, the two- or three-row template, adaptive template
// moves) come from the options' two-line template and typical prediction
// bits, the others mean nothing with a single layer.
#pragma once

#include "cart/printer/JbigJobWriters.h"

#include <functional>

// fillRow(y, row) writes row y ((width + 7) / 8 bytes, cleared before).
// Results: the chain; failed when the size is empty or memory ran out.
JbigChain EncodeJbigRows(unsigned long width, unsigned long height, int order, int options, unsigned long l0, int mx,
                         const std::function<void(unsigned long y, uint8_t* row)>& fillRow);

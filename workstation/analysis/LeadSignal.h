// Whether a lead of an averaged beat carries a signal.
//
// A lead holds no signal when its averaged beat moves by no more than
// 0.02 mV (8 counts) over the whole 1000-sample window: an electrode that
// gave nothing, a lead held at mid-scale, or one whose noise averaged away.
// Nothing measured within that band is a wave (a QRS wave needs 15 counts
// held for six samples, a shape letter 30 uV), while no lead with a heart
// behind it stays inside it. Such a lead gives no amplitude, no axis and
// no statement: its zeros are no finding, nor the absence of one.
//
// The cart's analysis keeps the same band (8 counts, 0.02 mV) in its own
// engine, which is built apart from this one (cart/analysis/AnalysisTypes.h).
#pragma once

#include "workstation/analysis/MeasureRecords.h"

#include <cstdint>

inline constexpr int kNoSignalRange_counts = 8;

// Results: lead `channel` of a beat of 1000 samples x `channels`
// (channel-interleaved) moves by more than kNoSignalRange_counts.
bool LeadHoldsSignal(const int16_t* beat, int channels, int channel);
// Results: bit k set for each of the first min(channels, 32) leads without
// signal; 0 for a null beat.
uint32_t LeadsWithoutSignal(const int16_t* beat, int channels);
// Results: the record holds a measured value. The analysis leaves the
// record of a lead without signal empty, so an empty record stands for
// one: its zeros are no amplitude, no ST level.
bool LeadMeasured(const LeadMeasure& record);

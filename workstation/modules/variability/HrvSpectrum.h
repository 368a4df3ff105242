// Power spectrum of an unevenly sampled interval series on a time axis:
// the series is resampled evenly by a natural cubic spline and its power
// spectral density estimated by Welch's averaged periodogram.
//
// Units: times in seconds, values in ms, densities in ms^2/Hz (one-sided),
// so that the sum of density x bin width over 0 .. rate/2 is the variance of
// the resampled series.
#pragma once

#include <vector>

// Evenly spaced values at rate_Hz from times.front() to times.back() of the
// natural cubic spline through (times[i], values[i]).
// Results: the resampled series; empty when fewer than two points are given,
// the sizes differ, the rate is not positive or the times do not strictly
// increase.
std::vector<double> ResampleBySpline(const std::vector<double>& times_s, const std::vector<double>& values,
                                     double rate_Hz);

// Welch's estimate of the one-sided power spectral density of series
// (sampled at rate_Hz): segments of at most segmentSamples values, spread
// evenly over the series with at least half a segment of overlap, each with
// its mean removed and a Hann window applied, zero-padded to fftPoints (a
// power of two) and their periodograms averaged. Bin k stands for
// k x rate_Hz / fftPoints Hz.
// Results: true with fftPoints / 2 + 1 densities in psd; false, psd empty,
// when the series has fewer than 4 values, segmentSamples is below 4 or
// above fftPoints, or fftPoints is not a power of two.
bool WelchPowerSpectrum(const std::vector<double>& series, double rate_Hz, int segmentSamples, int fftPoints,
                        std::vector<double>& psd);

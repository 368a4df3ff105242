#include "workstation/analysis/CDynFilter.h"

#include "workstation/analysis/AnalysisUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using Lanes = CDynFilter::Lanes;
constexpr int kLaneWidth = 4;
constexpr int kMaxLanes = (analysis::kMaxChannels + kLaneWidth - 1) / kLaneWidth;

// The registers the steady-state loop works in: two channels (SSE2, every
// x86-64) or four (AVX2). Both read the same history rows.
using Narrow = double __attribute__((vector_size(16), may_alias));
using Wide = double __attribute__((vector_size(32), may_alias));
// One register's lanes as 16-bit and 32-bit integers.
using NarrowShorts = int16_t __attribute__((vector_size(4)));
using WideShorts = int16_t __attribute__((vector_size(8)));
using NarrowInts = int32_t __attribute__((vector_size(8)));
using WideInts = int32_t __attribute__((vector_size(16)));

// What the steady-state loop reads and moves.
struct DirectForm {
    const Lanes* a; // a[k] in every lane of a[k]
    const Lanes* b;
    double invA0;
    int taps; // N - 1 history rows
    int channels;
    Lanes* x;
    Lanes* y;
    int* head;
};

// `value` in every lane (by reference: a 256-bit return would be an ABI
// question outside AVX code).
template <typename V>
[[gnu::always_inline]] inline void Splat(double value, V& lanes)
{
    if constexpr (sizeof(V) == 2 * sizeof(double))
        lanes = V {value, value};
    else
        lanes = V {value, value, value, value};
}

// Channels first .. first + width - 1 of one input sample as doubles, 0 in
// the lanes past the last channel. Converted in registers: a vector read
// of scalars just stored would stall on the store.
template <typename V>
[[gnu::always_inline]] inline void LoadSample(const int16_t* in, int first, int channels, V& lanes)
{
    constexpr int kWidth = sizeof(V) / sizeof(double);
    using Shorts = std::conditional_t<kWidth == 2, NarrowShorts, WideShorts>;
    using Ints = std::conditional_t<kWidth == 2, NarrowInts, WideInts>;
    if (first + kWidth <= channels) {
        Shorts s;
        std::memcpy(&s, in + first, sizeof s);
        // In two steps: there is no instruction from 16-bit to double.
        lanes = __builtin_convertvector(__builtin_convertvector(s, Ints), V);
    } else {
        V partial {};
        for (int l = 0; first + l < channels && l < kWidth; ++l)
            partial[l] = in[first + l];
        lanes = partial;
    }
}

// The outputs as samples, all lanes at once: truncated toward zero, values
// beyond the 16-bit range saturated instead of wrapped (NaN gives the
// lowest value: the comparison is false for it).
template <typename V, int kVectors>
[[gnu::always_inline]] inline void StoreSample(const V* result, int channels, int16_t* out)
{
    constexpr int kWidth = sizeof(V) / sizeof(double);
    using Ints = std::conditional_t<kWidth == 2, NarrowInts, WideInts>;
    using Shorts = std::conditional_t<kWidth == 2, NarrowShorts, WideShorts>;
    V low, high;
    Splat(-32768.0, low);
    Splat(32767.0, high);
    Ints whole[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        V clamped = result[v] > low ? result[v] : low;
        clamped = clamped < high ? clamped : high;
        whole[v] = __builtin_convertvector(clamped, Ints);
    }
    // Whole registers are stored as the next stage loads them (LoadSample):
    // a read of several narrower stores would wait for all of them.
    int c = 0;
    for (int v = 0; v < kVectors && c + kWidth <= channels; ++v, c += kWidth) {
        const Shorts narrow = __builtin_convertvector(whole[v], Shorts);
        std::memcpy(out + c, &narrow, sizeof narrow);
    }
    const int32_t* values = reinterpret_cast<const int32_t*>(whole);
    const int n = std::min(channels, kVectors * kWidth);
    for (; c < n; ++c)
        out[c] = static_cast<int16_t>(values[c]);
}

// Filters count samples past the start-up. `kVectors` registers of type V
// hold one sample of all channels. Each lane repeats the scalar form
// exactly: acc = b0*x; acc += bk*x[k] - ak*y[k] for k = 1 .. N - 1; y =
// acc*(1/a0).
template <typename V, int kVectors>
[[gnu::always_inline]] inline void RunSteady(const DirectForm& f, const int16_t* src, int16_t* dst, int count)
{
    constexpr int kWidth = sizeof(V) / sizeof(double);
    constexpr int kRow = kVectors * kWidth; // doubles of a history row
    static_assert(kRow % kLaneWidth == 0, "rows are whole lanes");
    const int channels = f.channels;
    const int taps = f.taps;
    double* x = reinterpret_cast<double*>(f.x);
    double* y = reinterpret_cast<double*>(f.y);
    const size_t copyOffset = static_cast<size_t>(taps) * kRow; // a row's second copy
    int head = *f.head;
    const V b0 = *reinterpret_cast<const V*>(&f.b[0]);
    V invA0;
    Splat(f.invA0, invA0);
    for (int i = 0; i < count; ++i) {
        const int16_t* in = src + static_cast<size_t>(i) * channels;
        int16_t* out = dst + static_cast<size_t>(i) * channels;
        V now[kVectors];
        for (int v = 0; v < kVectors; ++v)
            LoadSample(in, v * kWidth, channels, now[v]);
        V acc[kVectors];
        for (int v = 0; v < kVectors; ++v)
            acc[v] = b0 * now[v];
        const V* xs = reinterpret_cast<const V*>(x + static_cast<size_t>(head) * kRow);
        const V* ys = reinterpret_cast<const V*>(y + static_cast<size_t>(head) * kRow);
        for (int k = 1; k <= taps; ++k, xs += kVectors, ys += kVectors) {
            const V bk = *reinterpret_cast<const V*>(&f.b[k]);
            const V ak = *reinterpret_cast<const V*>(&f.a[k]);
            for (int v = 0; v < kVectors; ++v)
                acc[v] += bk * xs[v] - ak * ys[v];
        }
        V result[kVectors];
        for (int v = 0; v < kVectors; ++v)
            result[v] = acc[v] * invA0;
        if (taps > 0) {
            head = head == 0 ? taps - 1 : head - 1;
            V* xw = reinterpret_cast<V*>(x + static_cast<size_t>(head) * kRow);
            V* yw = reinterpret_cast<V*>(y + static_cast<size_t>(head) * kRow);
            V* xCopy = reinterpret_cast<V*>(x + static_cast<size_t>(head) * kRow + copyOffset);
            V* yCopy = reinterpret_cast<V*>(y + static_cast<size_t>(head) * kRow + copyOffset);
            for (int v = 0; v < kVectors; ++v) {
                xw[v] = xCopy[v] = now[v];
                yw[v] = yCopy[v] = result[v];
            }
        }
        StoreSample<V, kVectors>(result, channels, out);
    }
    *f.head = head;
}

using SteadyRunner = void (*)(const DirectForm&, const int16_t*, int16_t*, int);

template <int kLanes>
void RunSteadyBaseline(const DirectForm& f, const int16_t* src, int16_t* dst, int count)
{
    RunSteady<Narrow, 2 * kLanes>(f, src, dst, count);
}

// The same loop in 256-bit registers: AVX multiplies and adds round as the
// baseline's SSE2 ones do, and without the FMA extension nothing is fused.
template <int kLanes>
__attribute__((target("avx2"))) void RunSteadyWide(const DirectForm& f, const int16_t* src, int16_t* dst, int count)
{
    RunSteady<Wide, kLanes>(f, src, dst, count);
}

static_assert(kMaxLanes == 5, "one runner per lane count");

bool HasWideRegisters()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

SteadyRunner SteadyRunnerFor(int lanes, bool wide)
{
    static const SteadyRunner baseline[kMaxLanes] = {RunSteadyBaseline<1>, RunSteadyBaseline<2>, RunSteadyBaseline<3>,
                                                     RunSteadyBaseline<4>, RunSteadyBaseline<5>};
    static const SteadyRunner widened[kMaxLanes] = {RunSteadyWide<1>, RunSteadyWide<2>, RunSteadyWide<3>,
                                                    RunSteadyWide<4>, RunSteadyWide<5>};
    return (wide ? widened : baseline)[lanes - 1];
}

} // namespace

CDynFilter::CDynFilter() : m_wide(HasWideRegisters() ? 1 : 0) {}

CDynFilter::~CDynFilter() = default;

void CDynFilter::FreeArrays()
{
    m_a.clear();
    m_b.clear();
    m_aLanes.clear();
    m_bLanes.clear();
    m_x.clear();
    m_y.clear();
    m_nOrder = 0;
}

int CDynFilter::SetChannels(int channels)
{
    const int previous = m_nChannels;
    m_nChannels = channels;
    FreeArrays();
    return previous;
}

int CDynFilter::SetRate(int rate_Hz)
{
    const int previous = m_nRate;
    m_nRate = rate_Hz;
    return previous;
}

int CDynFilter::SetMidScale(int midScale)
{
    const int previous = m_nMidScale;
    m_nMidScale = midScale;
    return previous;
}

int CDynFilter::EnableIIR(int enable)
{
    const int previous = m_enabled;
    m_enabled = enable;
    return previous;
}

int CDynFilter::UseWideRegisters(int use)
{
    const int previous = m_wide;
    if (use && !HasWideRegisters())
        return 0;
    m_wide = use ? 1 : 0;
    return previous;
}

int CDynFilter::SetCoefficients(int count, const double* a, const double* b)
{
    m_nCount = 0;
    if (count <= 0 || a == nullptr || b == nullptr || m_nChannels <= 0 || m_nChannels > analysis::kMaxChannels) {
        return count;
    }
    const int previous = m_nOrder;
    m_nOrder = count;
    m_a.assign(a, a + count);
    m_b.assign(b, b + count);
    m_aLanes.resize(static_cast<size_t>(count));
    m_bLanes.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        m_aLanes[k].v = decltype(Lanes::v) {a[k], a[k], a[k], a[k]};
        m_bLanes[k].v = decltype(Lanes::v) {b[k], b[k], b[k], b[k]};
    }
    m_dInvA0 = 1.0 / m_a[0];
    m_lanes = (m_nChannels + kLaneWidth - 1) / kLaneWidth;
    m_head = 0;
    const double mid = m_nMidScale;
    Lanes row[kMaxLanes];
    for (int v = 0; v < m_lanes; ++v)
        for (int l = 0; l < kLaneWidth; ++l)
            row[v].v[l] = 4 * v + l < m_nChannels ? mid : 0.0;
    const size_t rows = 2 * static_cast<size_t>(std::max(count - 1, 1));
    m_x.resize(rows * m_lanes);
    m_y.resize(rows * m_lanes);
    for (size_t r = 0; r < rows; ++r) {
        std::copy_n(row, m_lanes, &m_x[r * m_lanes]);
        std::copy_n(row, m_lanes, &m_y[r * m_lanes]);
    }
    return previous;
}

void CDynFilter::PassThrough(const int16_t* in, int16_t* out)
{
    const int taps = m_nOrder - 1;
    Lanes row[kMaxLanes] = {};
    for (int c = 0; c < m_nChannels; ++c) {
        row[c / kLaneWidth].v[c % kLaneWidth] = in[c];
        out[c] = in[c];
    }
    if (taps == 0)
        return;
    m_head = m_head == 0 ? taps - 1 : m_head - 1;
    for (size_t copy : {static_cast<size_t>(m_head), static_cast<size_t>(m_head + taps)}) {
        std::copy_n(row, m_lanes, &m_x[copy * m_lanes]);
        std::copy_n(row, m_lanes, &m_y[copy * m_lanes]);
    }
}

int CDynFilter::Filter(const int16_t* src, int16_t* dst, int count)
{
    if (!m_enabled || src == nullptr || dst == nullptr || count <= 0 || m_nChannels <= 0 || m_nOrder <= 0)
        return 0;
    const int channels = m_nChannels;
    int i = 0;
    // The first N + 1 samples pass through and become both histories.
    for (; i < count && m_nCount <= m_nOrder; ++i, ++m_nCount)
        PassThrough(src + static_cast<size_t>(i) * channels, dst + static_cast<size_t>(i) * channels);
    if (i < count) {
        const DirectForm form {m_aLanes.data(), m_bLanes.data(), m_dInvA0,   m_nOrder - 1,
                               channels,        m_x.data(),      m_y.data(), &m_head};
        SteadyRunnerFor(m_lanes, m_wide != 0)(form, src + static_cast<size_t>(i) * channels,
                                              dst + static_cast<size_t>(i) * channels, count - i);
        m_nCount += count - i;
    }
    return 1;
}

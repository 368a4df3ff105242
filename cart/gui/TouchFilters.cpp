/*
 * Filters touch samples in four stages, each taking a batch and returning a new one. The threshold
 * turns the end of a contact into one sample of pressure 0, which the variance and dejitter stages
 * take as the signal to forget their state, so the threshold has to run before them. That state is
 * kept between calls, so a contact may be spread over several batches. The calibration keeps no
 * history and maps each position by itself.
 */
#include "cart/gui/TouchFilters.h"

#include <climits>
#include <fstream>
#include <sstream>

namespace {

// The squared distance is compared with delta squared, which saves the root: for delta 30 the
// limit is 900, so a move by 20, 20 (800) is near and one by 25, 20 (1025) is a jump.
long long Distance2(const struct ts_sample& a, const struct ts_sample& b)
{
    long long dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

TouchSamples CPressureThreshold::Process(const TouchSamples& in)
{
    TouchSamples out;
    for (struct ts_sample s : in) {
        if (s.pressure < m_pmin) {
            if (!m_pressed)
                continue;
            m_pressed = false;
            s.pressure = 0;
        } else {
            m_pressed = true;
        }
        out.push_back(s);
    }
    return out;
}

TouchSamples CVarianceFilter::Process(const TouchSamples& in)
{
    TouchSamples out;
    const long long limit = static_cast<long long>(m_delta) * m_delta;
    for (const struct ts_sample& s : in) {
        if (s.pressure == 0) {
            m_haveLast = m_haveNoise = false;
            out.push_back(s);
            continue;
        }
        // A sample near the last passed one shows that a jump waiting in m_noise was a spike: with
        // delta 30, x values of 100, 200, 102 give 100, 102.
        if (!m_haveLast || Distance2(s, m_last) <= limit) {
            m_haveLast = true;
            m_haveNoise = false;
            m_last = s;
            out.push_back(s);
            continue;
        }
        if (m_haveNoise && Distance2(s, m_noise) <= limit) {
            // Two samples agree on the jump: a real move.
            out.push_back(m_noise);
            out.push_back(s);
            m_last = s;
            m_haveNoise = false;
        } else {
            m_noise = s;
            m_haveNoise = true;
        }
    }
    return out;
}

TouchSamples CDejitterFilter::Process(const TouchSamples& in)
{
    static const int kWeights[] = {8, 4, 2, 2}; // newest first
    TouchSamples out;
    const long long limit = static_cast<long long>(m_delta) * m_delta;
    for (const struct ts_sample& s : in) {
        if (s.pressure == 0) {
            m_history.clear();
            out.push_back(s);
            continue;
        }
        if (!m_history.empty() && Distance2(s, m_history.front()) > limit)
            m_history.clear();
        m_history.push_front(s);
        if (m_history.size() > 4)
            m_history.pop_back();
        // Dividing by the weights actually used makes a short history work: x of 100 and then 112
        // gives (112 * 8 + 100 * 4) / 12 = 108.
        long long x = 0, y = 0, total = 0;
        for (size_t i = 0; i < m_history.size(); ++i) {
            x += static_cast<long long>(m_history[i].x) * kWeights[i];
            y += static_cast<long long>(m_history[i].y) * kWeights[i];
            total += kWeights[i];
        }
        struct ts_sample smooth = s;
        smooth.x = static_cast<int>((x + total / 2) / total);
        smooth.y = static_cast<int>((y + total / 2) / total);
        out.push_back(smooth);
    }
    return out;
}

bool CLinearCalibration::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    // Reading up to a null character takes in line breaks too, so the seven numbers may stand on
    // several lines.
    std::getline(in, line, '\0');
    std::istringstream numbers(line.substr(0, 512));
    long long a[7];
    for (long long& v : a)
        if (!(numbers >> v) || v < INT_MIN || v > INT_MAX)
            return false;
    if (a[6] == 0)
        return false; // would divide by zero
    // Copied only after all seven numbers passed, so a bad file leaves the earlier mapping whole.
    for (int i = 0; i < 7; ++i)
        m_a[i] = a[i];
    return true;
}

TouchSamples CLinearCalibration::Process(const TouchSamples& in) const
{
    TouchSamples out;
    for (struct ts_sample s : in) {
        // Both raw values are kept aside because y' still needs the raw x after s.x is
        // overwritten.
        long long x = s.x, y = s.y;
        s.x = static_cast<int>((m_a[2] + m_a[0] * x + m_a[1] * y) / m_a[6]);
        s.y = static_cast<int>((m_a[5] + m_a[3] * x + m_a[4] * y) / m_a[6]);
        out.push_back(s);
    }
    return out;
}

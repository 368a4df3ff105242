#pragma once
// The live wave painter. The acquisition thread draws a step every few
// samples, the window thread repaints the background; both work on the
// painter's own pixel layers under one lock, and the window copies the
// screen layer out of it on its timer. Nothing here touches a window.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "workstation/acquisition/PixelLayer.h"

// Draws a text into a layer; the window side supplies it (fonts are the
// window library's). Without one no texts are drawn.
class ILabelPainter {
public:
    virtual ~ILabelPainter() = default;
    // Text with its top-left at (x, y), `height` pixels high; `centred`
    // centres it on `box` instead.
    virtual void DrawLabel(CPixelLayer& layer, int x, int y, const std::string& text, uint32_t color, int height,
                           bool bold) = 0;
    virtual void DrawCentred(CPixelLayer& layer, const PixelRect& box, const std::string& text, uint32_t color,
                             int height) = 0;
};

// Settings the painter reads (colour plan and lead names).
struct PainterSettings {
    int SmpBkNetPlan = 0;  // 0 dark, 1 light
    int bCustomColor = 0;  // preview pen from PreColor
    uint32_t PreColor = 0; // 0x00RRGGBB
    int FrankStandard = 0; // 0: "Vx", "Vy", "Vz"
    bool demo = false;     // the "DEMO" watermark
    std::string frankTitles[3] = {"X-Y", "X-Z", "Z-Y"};
};

// The grid of a display format: columns × rows of leads plus rhythm strips.
struct WaveFormat {
    int columns = 1;
    int rows = 12;
    int rhythm = 0;
};
WaveFormat WaveFormatOf(int format, int leadCount);

class CDrawWave {
public:
    static constexpr int kRingFrames = 1000;

    CDrawWave();
    virtual ~CDrawWave();
    CDrawWave(const CDrawWave&) = delete;
    CDrawWave& operator=(const CDrawWave&) = delete;

    void Create(int left, int top, int right, int bottom, const PainterSettings& settings,
                ILabelPainter* labels = nullptr);
    void SetSettings(const PainterSettings& settings);
    void SetSpeed(int index);
    // 0, 1, 2: 5, 10, 20 mm/mV; other indexes leave the gain alone.
    void SetGain(int index);
    void ResetSweep();

    void DrawWilsonBackground(int format, int leadCount);
    void DrawFrankBackground();
    void DrawFrankReviewBackground();
    // One step: `ring` holds kRingFrames frames of `channels` samples, `n`
    // the frames received so far, `marks` kRingFrames marker words.
    void DrawStep(const int16_t* ring, int channels, int64_t n, const int* marks, int format, bool recording,
                  bool beat);

    // Copies the screen layer when it changed since `version`. Results: true
    // with the pixels and the new version.
    bool CopyScreen(std::vector<uint32_t>& pixels, int& width, int& height, uint64_t& version) const;
    // Draws a picture of its own (a stored strip) on the screen layer.
    template <class Fn>
    void DrawOnScreen(Fn&& draw)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        draw(m_screen);
        ++m_version;
    }
    bool Ready() const { return m_bReady.load(); }
    const PixelRect& Rect() const { return m_rcWave; }
    float Gain() const { return m_fGain.load(); }

    // The lead of rhythm strip 0 .. 2 and the cart's firmware date; set
    // under the painter's lock, since a step may be reading them.
    void SetRhythmLead(int strip, int lead);
    int RhythmLead(int strip) const;
    void SetFirmwareDate(const std::string& date);

    // Read and written on the window thread only.
    PixelRect m_rcRhythmMark[3];
    int m_nSelRhythm = 0;

private:
    void DrawWatermark(CPixelLayer& layer, uint32_t color);
    void WilsonStep(const int16_t* ring, int channels, int64_t n, int format, uint32_t pen);
    void FrankStep(const int16_t* ring, int64_t n, uint32_t pen, bool beat);
    int WindowValue(const int16_t* ring, int channels, int lead, int64_t from, int count) const;
    uint32_t LabelColor() const;
    uint32_t BackColor() const;

    mutable std::mutex m_lock;
    PainterSettings m_settings;
    ILabelPainter* m_labels = nullptr;
    uint32_t m_penPreview = Rgb(255, 255, 0);
    uint32_t m_penRecord = Rgb(0, 255, 0);
    uint32_t m_penMark = Rgb(255, 128, 0);
    int m_fontHeight = 12;
    std::atomic<float> m_fGain {0.5f};
    std::atomic<int> m_nSpeed {1};
    PixelRect m_rcWave;
    int m_nPos = 22;
    int m_nRhythmPos = 22;
    PixelRect m_rcLoop[3];
    PixelRect m_rcXyz;
    PixelRect m_rcXyzSweep;
    float m_fXyzPos = 0;
    std::atomic<bool> m_bReady {false};
    std::atomic<bool> m_resetPending {false};
    CPixelLayer m_clean;    // the last full background
    CPixelLayer m_layer[2]; // main layer, rhythm layer
    CPixelLayer m_screen;   // what the window shows
    uint64_t m_version = 1;
    std::vector<int16_t> m_loopSamples;
    int m_nRhythmLead[3] = {1, 6, 10};
    std::string m_strFwDate;
};

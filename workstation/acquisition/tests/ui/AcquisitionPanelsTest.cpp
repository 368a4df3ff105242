// The panels across the top of the acquisition window keep their state and
// paint it: the lamp is set by each beat, the dot plot draws what it counts.
#include "workstation/acquisition/ui/AcquisitionPanels.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

namespace {

TEST(AcquisitionPanels, EveryBeatLightsTheLampAndItGoesDarkAfterwards)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panels");
    auto* time = new CSmptimeInfo(frame);
    time->SetLamp(0);
    EXPECT_EQ(time->LampFrame(), 2);
    time->SetLamp(0); // a second beat within 100 ms leaves it lit
    EXPECT_EQ(time->LampFrame(), 2);
    time->SetLamp(1);
    EXPECT_EQ(time->LampFrame(), 3);
    const auto deadline = wxGetLocalTimeMillis() + 2000;
    while (time->LampFrame() != 1 && wxGetLocalTimeMillis() < deadline)
        wxTheApp->Yield(true);
    EXPECT_EQ(time->LampFrame(), 1);
    frame->Destroy();
}

TEST(AcquisitionPanels, DotPlotCountsAndDrawsFromFortyOn)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panels");
    auto* dots = new CHRDotStatic(frame);
    for (int rate : {40, 40, 39, 0, -5, 181, 180})
        dots->AddPoint(rate, false);
    EXPECT_EQ(dots->Count(40), 2);
    EXPECT_EQ(dots->DotsDrawn(40), 2) << "a 40 bpm dot stays on repaint";
    EXPECT_EQ(dots->Count(39), 1);
    EXPECT_EQ(dots->DotsDrawn(39), 0);
    EXPECT_EQ(dots->Count(180), 1);
    dots->AddPoint(0, true);
    EXPECT_EQ(dots->Count(40), 0);
    frame->Destroy();
}

TEST(AcquisitionPanels, AlarmPanelShowsTheNamesOfTheRecording)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panels");
    auto* alarm = new CSmpAlarmInfo(frame);
    alarm->model = "TAVROC";
    alarm->leadStandard = 0;
    alarm->wilsonLeadCode = 3;
    alarm->SetAlarm((1 << 10) | 0x1, true, true, 0);
    EXPECT_EQ(alarm->ShownAlarm(), "R C3R ");
    alarm->SetAlarm(0, false, false, 0);
    EXPECT_EQ(alarm->ShownAlarm(), "");
    frame->Destroy();
}

} // namespace

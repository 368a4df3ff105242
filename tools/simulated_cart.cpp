// simulated_cart: a packet cart (12 leads, the demo ECG) on a pseudo-
// terminal, for trying the live acquisition by hand.
//
//   simulated_cart [18]
//
// Prints the terminal's path; name it in Settings.ini of the program folder
//   [SERIAL_PORTS]
//   Paths=<path>
// and start the workstation: its port search finds the cart. With "18" the
// cart streams 18 channels. Runs until it is interrupted (Ctrl+C).
#include "workstation/cartlink/demo/DemoSignal.h"
#include "workstation/cartlink/tests/sim/CartSides.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool eighteen = argc > 1 && std::strcmp(argv[1], "18") == 0;
    cartsim::PacketCartConfig config;
    config.type = eighteen ? 7 : 5;
    config.firmwareDate = "20170101";
    auto side = std::make_unique<cartsim::CPacketCartSide>(config);
    const int channels = eighteen ? 18 : 12;
    auto demo = std::make_shared<std::vector<int16_t>>(MakeDemoRecording(channels));
    cartsim::StreamPlan plan;
    plan.framesPerSecond = 1000;
    // The packet carts send I, II and the chest leads; the limb leads are
    // derived by the workstation.
    plan.signal = [demo, channels](int64_t frame, int* values) {
        const size_t frames = demo->size() / static_cast<size_t>(channels);
        const int16_t* f = demo->data() + static_cast<size_t>(frame % static_cast<int64_t>(frames)) * channels;
        values[0] = f[0];
        values[1] = f[1];
        for (int k = 6; k < channels; ++k)
            values[k - 4] = f[k];
    };
    side->SetPlan(plan);
    cartsim::CCartSimulator sim;
    if (!sim.Ok()) {
        std::fprintf(stderr, "no pseudo-terminal could be opened\n");
        return 1;
    }
    sim.Start(std::move(side));
    std::printf("%s\n", sim.PortPath().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (g_stop == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.Stop();
    return 0;
}

// A cart on a pseudo-terminal for the sync tests: a program folder with a
// patient table, the USB link serving the pty's slave side as its fixed
// device, and the master side as the peer's byte stream.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cart/base/tests/CartFolder.h"
#include "cart/sync/DescriptorStream.h"
#include "cart/sync/UsbLink.h"
#include "cart/sync/WifiSync.h"

namespace synctest {

// The acquisition's side as the stream sees it: the screens answer the
// acquisition key after `postsToStart` posts.
struct FakeScreens {
    std::atomic<int> posts {0};
    std::atomic<int> postsToStart {1};
    std::atomic<bool> neverStops {false};
};

class PtyCart {
public:
    PtyCart();
    ~PtyCart();

    // Adds a case row and its recording (frames of 12 samples).
    void AddCase(const std::string& id, const std::string& name, const std::vector<int16_t>& samples, int pace = 0);
    // Starts the link; waits until it has the pty open.
    bool Start();
    void Stop();
    // Serves over TCP instead: listens on the loopback address as the
    // workstation would, starts the Wi-Fi service towards it and takes its
    // connection as the peer's stream.
    bool StartWifi(cartsync::WifiSyncConfig config = {});
    // Takes the service's next connection as the peer. Results: false when
    // none came within ms.
    bool AcceptPeer(int ms = 5000);
    cartsync::CWifiSyncService& Wifi() { return m_wifi; }

    cartsync::SyncHooks& Hooks() { return m_hooks; }
    FakeScreens& Screens() { return m_screens; }
    // The peer's end.
    cartsync::CDescriptorStream& Peer() { return *m_peer; }
    const CartFolder& Folder() const { return m_folder; }

    // Peer helpers: writes bytes; reads n bytes within ms (fewer on time-out).
    void Send(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Receive(size_t n, int ms = 3000);
    // Reads what arrives within ms.
    std::vector<uint8_t> Drain(int ms);
    // Opens the link with the link check.
    bool Open();

private:
    CartFolder m_folder;
    cartsync::SyncHooks m_hooks;
    FakeScreens m_screens;
    std::unique_ptr<cartsync::CDescriptorStream> m_peer;
    std::string m_slave;
    cartsync::CUsbSyncLink m_link;
    cartsync::CWifiSyncService m_wifi;
    int m_listener = -1;
};

} // namespace synctest

// The firmware-upgrade dialog over a simulated cart in upgrade mode: the
// search, the package's size and version, the transfer and the cart's
// answer shown in the dialog.
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/acquisition/ui/CUpgrade.h"
#include "workstation/cartlink/tests/LinkFixture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <fstream>
#include <random>

namespace {

using namespace linktest;
using namespace cartsim;

class UpgradeDialogTest : public LinkFixture {
protected:
    // Writes a file of pseudo-random bytes into the fixture's folder. The seed is fixed, so the
    // same size gives the same content in each run. The stream is a temporary that closes at the
    // end of its statement, which puts the whole file on disk before the path is returned.
    std::string Package(const std::string& name, size_t size)
    {
        std::vector<char> bytes(size);
        std::mt19937 random(7);
        for (char& b : bytes)
            b = static_cast<char>(random());
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Runs the event loop until the condition holds or the time runs out.
    static bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20000ms)
    {
        // The condition is tested before the clock, so one that already holds returns true without
        // running any events.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // With true, a yield inside another yield returns quietly instead of raising an
            // assertion. The short sleep keeps the loop from spinning and gives other threads time
            // to work.
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(UpgradeDialogTest, SendsThePackageAndShowsTheCartsAnswer)
{
    PacketCartConfig config;
    config.version = 12;
    auto side = std::make_unique<CPacketCartSide>(config);
    // The receiver has to be installed before the side is moved into the simulator, because the
    // local pointer is empty afterwards.
    side->SetUpgradeReceiver(std::make_unique<CYmodemReceiver>());
    CCartSimulator& sim = AddCart(std::move(side));
    MessageBoxTexts boxes;
    CUpgrade dialog(nullptr, host);
    ASSERT_TRUE(dialog.FindUpgradePort());
    EXPECT_TRUE(dialog.m_cartVersion->GetLabel().EndsWith(wxString::FromUTF8(dialog.CartVersionText())))
        << dialog.m_cartVersion->GetLabel();
    EXPECT_FALSE(dialog.CartVersionText().empty());
    const std::string package = Package("FW_(205).TVX", 5120);
    dialog.ChoosePackage(package);
    // 5120 / 1024 = 5, shown with two decimals.
    EXPECT_EQ(dialog.m_size->GetLabel(), "5.00 KB");
    EXPECT_NE(dialog.m_packageVersion->GetLabel().Find("205"), wxNOT_FOUND);
    dialog.OnUpdate();
    EXPECT_TRUE(dialog.m_progress->IsShown());
    // OnUpdate returns while the transfer is still going on, so the event loop must run until the
    // dialog has recorded a message.
    ASSERT_TRUE(Pump([&] { return !dialog.m_lastMessage.empty(); }));
    EXPECT_EQ(dialog.m_lastMessage, "IDS_TXT_419");
    ASSERT_EQ(boxes.texts.size(), 1u);
    YmodemResult result;
    // The cast holds because this test installed a CYmodemReceiver itself. The result is copied
    // out, so the checks below work on a local value.
    sim.With<CPacketCartSide>(
        [&](CPacketCartSide& s) { result = static_cast<CYmodemReceiver*>(s.UpgradeReceiver())->Result(); });
    std::ifstream in(package, std::ios::binary);
    const Bytes sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // YMODEM sends whole blocks and pads the last one, so the received data may be longer than the
    // file; only its beginning is compared. This check also keeps std::equal from reading past the
    // end.
    ASSERT_GE(result.data.size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), result.data.begin()));
    EXPECT_TRUE(result.finished);
}

// The package's path is chosen, never typed: the field that shows it took
// the focus and a caret and ignored the keys. It takes no focus, by click
// or by Tab.
TEST_F(UpgradeDialogTest, ThePackagesPathTakesNoFocus)
{
    CUpgrade dialog(nullptr, host);
    dialog.ChoosePackage(Package("FW_(206).TVX", 1024));
    ASSERT_FALSE(dialog.m_path->GetValue().empty());
    EXPECT_FALSE(dialog.m_path->IsEditable());
    EXPECT_FALSE(dialog.m_path->AcceptsFocus());
    EXPECT_FALSE(dialog.m_path->AcceptsFocusFromKeyboard());
}

TEST_F(UpgradeDialogTest, NoCartNoDialog)
{
    MessageBoxTexts boxes;
    // No cart was added, so the search has nothing to find.
    EXPECT_FALSE(RunFirmwareUpgradeDialog(nullptr, host));
    EXPECT_TRUE(boxes.texts.empty()) << "the caller says that no cart was found";
}

TEST_F(UpgradeDialogTest, UpdateWithoutAPackageSendsNothing)
{
    PacketCartConfig config;
    auto side = std::make_unique<CPacketCartSide>(config);
    side->SetUpgradeReceiver(std::make_unique<CYmodemReceiver>());
    AddCart(std::move(side));
    MessageBoxTexts boxes;
    CUpgrade dialog(nullptr, host);
    ASSERT_TRUE(dialog.FindUpgradePort());
    // Everything but the package is in place. The refusal comes within the call, so no event loop
    // is needed, and the button stays enabled for another try.
    dialog.OnUpdate();
    EXPECT_EQ(dialog.m_lastMessage, "IDS_TXT_416");
    EXPECT_TRUE(dialog.m_update->IsEnabled());
}

} // namespace

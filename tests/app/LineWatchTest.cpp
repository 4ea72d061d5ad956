// The device watch of a line in the view core, against virtual cards listed in the
// registry tree.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "platform/DeviceNamespace.h"

using namespace form_id;

class LineWatchTest : public ViewFixture {};

TEST_F(LineWatchTest, CardPresentAtOnceIsReadyWithoutSearching) {
    SimCard& card = PlugCard();
    WithCard(card, [](VirtualCard& c) {
        c.normal.downloadSwitch = 1;
        c.normal.autorun = 0;
    });
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    EXPECT_EQ(front_.Images(StatusImage(0)), std::vector<LineStatus>{LineStatus::Ready});
    EXPECT_EQ(front_.Enabled(StartButton(0)), 1);
    EXPECT_TRUE(tools_.Events().empty());
    EXPECT_EQ(doc_->Settings(0).diagPort, card.DiagPort());
    // The card got its normal start-up behaviour back.
    EXPECT_EQ(WithCard(card, [](VirtualCard& c) { return c.normal.downloadSwitch; }), 0);
    EXPECT_EQ(WithCard(card, [](VirtualCard& c) { return c.normal.autorun; }), 1);
    ASSERT_TRUE(view_->WaitUntil([&] { return front_.Text(PhoneBox(0)) == "KESTREL E1750"; }, 5000));
    EXPECT_EQ(front_.Text(PortBox(0)), "COM" + std::to_string(card.DiagPort()));
    // Each cycle's IMEI check shows the card's IMEI.
    EXPECT_TRUE(view_->WaitUntil([&] { return front_.Text(form_id::MessageBox(0)) == "351234567890124"; }, 5000));
}

TEST_F(LineWatchTest, CardMetInTheDownloaderIsMarked) {
    SimCard& card = PlugCard();
    WithCard(card, [](VirtualCard& c) { c.personality = VirtualCard::Personality::Downloader; });
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    EXPECT_TRUE(doc_->Line(0).inDmssMode);
    EXPECT_FALSE(doc_->Line(0).inLoaderMode);
    ASSERT_TRUE(view_->WaitUntil([&] { return front_.Text(PhoneBox(0)) == "Phone in download mode"; }, 5000));
}

TEST_F(LineWatchTest, NoCardShowsSearchingAndStartsTheInstallerOnce) {
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(view_->WaitUntil([&] { return view_->WatchShared().cdromToolStarted.load(); }, 20000));
    EXPECT_EQ(front_.Images(StatusImage(0)), std::vector<LineStatus>{LineStatus::Searching});
    EXPECT_EQ(front_.Enabled(StartButton(0)), 0);
    EXPECT_EQ(tools_.Count("installer"), 1u);
    EXPECT_EQ(tools_.Count("cdrom tool"), 1u);
    // What the tools print goes into the line's action log, never onto its panel.
    const std::string log = view_->LogBuffer(0);
    EXPECT_NE(log.find("CdromCmd: no card CD-ROM found"), std::string::npos) << log;
    EXPECT_NE(log.find("TXRDrvSetup: done"), std::string::npos) << log;
    EXPECT_EQ(front_.Text(MessageBox(0)).find("CdromCmd"), std::string::npos);
}

// A card that comes up as a network device in its working mode: after the 12th failed
// search the web query finds it, the factory switch makes its ports appear, and the
// watch goes on to the card.
TEST_F(LineWatchTest, WebCardInWorkingModeIsSwitchedToFactory) {
    cards_.push_back(std::make_unique<SimCard>());
    SimCard& card = *cards_.back();
    SimCardBus bus;
    bus.registryRoot = paths_.registryRoot;
    std::string error;
    ASSERT_TRUE(card.PlugAsWebCard(bus, "127.0.0.1:0", error)) << error;
    doc_->Config().SetWebAddresses({card.WebAddress()});
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0, 30000));
    EXPECT_EQ(tools_.Count("factory switch"), 1u);
    EXPECT_EQ(tools_.Count("cdrom tool"), 0u);
    EXPECT_EQ(view_->Web(0).webModeText, "TXR Download mode");
}

TEST_F(LineWatchTest, CardPulledOutShowsSearchingAndNoPhone) {
    SimCard& card = PlugCard();
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    card.Detach();
    // The watch shows Searching, then disables START, then shows the phone: wait for the
    // whole change rather than for its first step.
    EXPECT_TRUE(view_->WaitUntil(
        [&] {
            return view_->CurrentStatus(0) == LineStatus::Searching && !view_->StartEnabled(0) &&
                   front_.Text(PhoneBox(0)) == "No Phone";
        },
        20000))
        << "status " << StatusNumber(view_->CurrentStatus(0)) << ", START enabled " << view_->StartEnabled(0)
        << ", phone box " << front_.Text(PhoneBox(0));
}

// Line 1 is bound to the only card, line 5 is unbound: line 5 searches on without ever
// taking the card (not one request reaches it while line 5 runs alone), line 1 gets it.
TEST_F(LineWatchTest, UnboundLineNeverTakesACardBoundToAnotherLine) {
    SimCard& card = PlugCard("sim-1");
    Bind(0, "sim-1");
    doc_->Settings(4).diagPort = 99;  // configured, unbound
    doc_->Config().SetWebAddresses({"127.0.0.1:9"});
    view_->StartDeviceWatch(4);
    ASSERT_TRUE(view_->WaitUntil([&] { return view_->Watch(4)->Cycles() >= 6; }, 20000));
    EXPECT_EQ(card.Card().diagFaults.requestsSeen.load(), 0u);
    EXPECT_EQ(card.Card().dataFaults.requestsSeen.load(), 0u);
    EXPECT_EQ(doc_->Settings(4).diagPort, 99);

    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    EXPECT_EQ(doc_->Settings(0).diagPort, card.DiagPort());
    EXPECT_GT(card.Card().diagFaults.requestsSeen.load(), 0u);
    EXPECT_EQ(doc_->Settings(4).diagPort, 99);
    EXPECT_NE(doc_->Line(4).cardPresence.load(), kCardAnswers);
}

// A card added under [usbPorts]: the tools the watch starts while no card shows up are
// handed the whole table, the built-in card and the configured one.
TEST_F(LineWatchTest, ToolsStartedByTheWatchGetTheConfiguredCardIds) {
    doc_->Config().SetString(kUsbPortSection, "12D1:1001:00", "diag");
    doc_->Config().SetString(kUsbPortSection, "12D1:1001:02", "modem");
    doc_->Config().SetWebAddresses({"127.0.0.1:9"});
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(view_->WaitUntil([&] { return view_->WatchShared().cdromToolStarted.load(); }, 20000));
    EXPECT_EQ(tools_.Count("installer"), 1u);
    EXPECT_EQ(tools_.Count("cdrom tool"), 1u);
    EXPECT_EQ(tools_.ToolIds(), (std::vector<std::string>{"05C6:6000,12D1:1001", "05C6:6000,12D1:1001"}));
}

// Two unbound lines, one card on real (pty) ports: line 1 holds them, so line 5's opens
// are refused (we run as root, whom TIOCEXCL lets through) and it searches on without
// talking to the card; line 1 keeps it.
TEST_F(LineWatchTest, LineNeverTakesACardWhosePortsAnotherLineHolds) {
    const std::string portDir = (dir_ / "ports").string();
    std::filesystem::create_directories(portDir);
    DeviceNamespace::SetPortDir(portDir);
    cards_.push_back(std::make_unique<SimCard>());
    SimCard& card = *cards_.back();
    SimCardBus bus;
    bus.registryRoot = paths_.registryRoot;
    bus.portDir = portDir;
    std::string error;
    ASSERT_TRUE(card.Plug(bus, error)) << error;
    doc_->Settings(0).diagPort = 98;
    doc_->Settings(4).diagPort = 99;
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));

    view_->StartDeviceWatch(4);
    const uint32_t start = view_->Watch(4)->Cycles();
    ASSERT_TRUE(view_->WaitUntil([&] { return view_->Watch(4)->Cycles() >= start + 6; }, 20000));
    EXPECT_NE(doc_->Line(4).cardPresence.load(), kCardAnswers);
    EXPECT_NE(view_->CurrentStatus(4), LineStatus::Ready);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Ready);
    EXPECT_EQ(doc_->Line(0).cardPresence.load(), kCardAnswers);
    view_.reset();  // the watches let go of the ports before the port dir goes
    DeviceNamespace::SetPortDir("");
}

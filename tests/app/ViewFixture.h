#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordingFront.h"
#include "ScratchStation.h"
#include "app/AppPaths.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/StationTools.h"
#include "device/LineBinding.h"
#include "platform/Clock.h"
#include "platform/RegistrySource.h"
#include "sim/SimCard.h"

// A line's status as a number for failure messages; -1 before its first status.
inline int StatusNumber(std::optional<LineStatus> status) { return status ? static_cast<int>(*status) : -1; }

// Tools that never leave the test: the web queries go to the virtual card's web
// interface (loopback), the tool programs and the re-enumeration are only noted.
class TestStationTools : public StationTools {
public:
    bool QueryWebMode(const std::vector<std::string>& addresses, int entry, WebModeLine& line) override {
        return system_.QueryWebMode(addresses, entry, line);
    }
    void SwitchWebModeToFactory(const std::vector<std::string>& addresses, WebModeLine& line) override {
        Note("factory switch");
        system_.SwitchWebModeToFactory(addresses, line);
    }
    // Each tool "prints" one line, as the real ones do, through the output it was given.
    void StartCdromTool(const std::string&, const std::string& usbIds, ToolOutput output) override {
        Note("cdrom tool");
        NoteIds(usbIds);
        if (output) output("CdromCmd: no card CD-ROM found");
    }
    void StartDriverInstaller(const std::string&, const std::string& usbIds, ToolOutput output) override {
        Note("installer");
        NoteIds(usbIds);
        if (output) output("TXRDrvSetup: done");
    }
    void ReenumerateDevices() override { Note("reenumerate"); }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t Count(const std::string& what) {
        size_t n = 0;
        for (const auto& e : Events()) n += e == what;
        return n;
    }

    // The card ids each tool start was handed, in order.
    std::vector<std::string> ToolIds() {
        std::lock_guard<std::mutex> lock(mutex_);
        return toolIds_;
    }

private:
    void NoteIds(const std::string& ids) {
        std::lock_guard<std::mutex> lock(mutex_);
        toolIds_.push_back(ids);
    }
    void Note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(what);
    }
    SystemStationTools system_;
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> toolIds_;
};

// A station in a scratch directory: document, view core with a recording front, a
// registry tree the virtual cards are listed in, and the clock sped up.
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Fast enough for the watches' minutes of waits, slow enough that a card's answer
        // is in time on a loaded machine.
        Clock::SetScale(0.03);
        dir_ = MakeScratchStation("mcdl-view", paths_, {"nv"});
        // The seed of the record store, as shipped beside the executables.
        std::filesystem::copy_file(std::string(MCDL_BINARY_DIR) + "/RecordCSV.sdi", dir_ / "program/RecordCSV.sdi");
        SetStationRegistry(OpenRegistry(paths_.registryRoot));
        doc_ = std::make_unique<CMultiCDMADownLoadDoc>(paths_, front_);
        doc_->OnNewDocument();
        doc_->ApplyStartUpOverrides();
        view_ = std::make_unique<CMultiCDMADownLoadView>(*doc_, front_);
        view_->SetStationTools(tools_);
        view_->SetWorkingDir(paths_.programDir);
        view_->CreateLogsDirectory();
        front_.Clear();
    }
    void TearDown() override {
        view_.reset();
        for (auto& card : cards_) card->Detach();
        cards_.clear();
        doc_.reset();
        SetStationRegistry(nullptr);
        Clock::SetScale(1.0);
        std::filesystem::remove_all(dir_);
    }

    // A virtual card plugged in at location "sim-<n>", listed in the registry tree.
    SimCard& PlugCard(const std::string& location = "sim-1") {
        cards_.push_back(std::make_unique<SimCard>());
        SimCardBus bus;
        bus.registryRoot = paths_.registryRoot;
        bus.location = location;
        std::string error;
        EXPECT_TRUE(cards_.back()->Plug(bus, error)) << error;
        return *cards_.back();
    }
    void Bind(int line, const std::string& location) {
        doc_->Config().SetString(kLineBindingSection, LineBindingKey(line), location);
        if (doc_->Settings(line).diagPort == 0) doc_->Settings(line).diagPort = 99;  // configured
    }
    bool WaitReady(int line, uint32_t ms = 20000) {
        return view_->WaitUntil(
            [&] {
                return view_->CurrentStatus(line) == LineStatus::Ready && view_->StartEnabled(line) &&
                       doc_->Line(line).cardPresence.load() == kCardAnswers;
            },
            ms);
    }
    bool WaitIdle(int line, uint32_t ms = 60000) {
        bool idle = view_->WaitUntil([&] { return !view_->LineBusy(line); }, ms);
        view_->JoinJob(line);
        return idle;
    }
    template <typename F>
    auto WithCard(SimCard& card, F f) {
        std::lock_guard<std::recursive_mutex> lock(card.Card().mutex);
        return f(card.Card());
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    AppPaths paths_;
    RecordingFront front_;
    TestStationTools tools_;
    std::unique_ptr<CMultiCDMADownLoadDoc> doc_;
    std::unique_ptr<CMultiCDMADownLoadView> view_;
    std::vector<std::unique_ptr<SimCard>> cards_;
};

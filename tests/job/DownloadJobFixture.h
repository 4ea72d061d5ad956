/*
 * Runs download jobs against simulated cards inside a scratch directory that each test builds and
 * then deletes; the directory holds a registry tree, a record store and folders for the NV data.
 * SetUp scales the clock, points the station registry at the scratch tree and creates the host
 * with its record store. Tests then call UseRelease, PlugCard, ReadyLine and RunJob in that order.
 * Afterwards they read the card's history, the line's events and the decrypted store. TearDown
 * closes every line's ports before detaching the cards, and only then drops the host and restores
 * the registry and the clock.
 */
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JobTestHost.h"
#include "device/PortDiscovery.h"
#include "job/DownloadJob.h"
#include "job/LineSteps.h"
#include "nv/NvItemList.h"
#include "platform/Clock.h"
#include "platform/RegistrySource.h"
#include "records/RecordCrypt.h"
#include "records/UpgradeRecordStore.h"
#include "sim/GeneratedRelease.h"
#include "sim/SimCard.h"

// The job host with a record store in the scratch directory.
class DownloadTestHost : public JobTestHost {
public:
    using JobTestHost::JobTestHost;
    // Returns null until SetUpWith creates the store; the host never owns it beyond this member.
    UpgradeRecordStore* RecordStore() override { return store.get(); }
    std::unique_ptr<UpgradeRecordStore> store;
};

// Download jobs against virtual cards that re-enumerate in a registry tree, like real
// ones: each line finds its card by its location. A generated small release, a record
// store seeded as shipped, and the clock sped up.
class DownloadJobFixture : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "9482";
    static constexpr const char* kMachine = "WD-JOBTEST";

    // Every test runs with the clock scale at 0.02; TearDown sets it back to 1.0.
    void SetUp() override { SetUpWith(0.02); }
    void SetUpWith(double scale) {
        Clock::SetScale(scale);
        // The process id and test name keep concurrent runs and tests apart, and remove_all clears
        // anything left from an earlier run.
        dir_ =
            std::filesystem::temp_directory_path() / ("mcdl-dljob-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        for (const char* sub : {"Logs", "program", "system", "registry", "nv"})
            std::filesystem::create_directories(dir_ / sub);
        // The registry must point at the scratch tree, because PlugCard enumerates cards there and
        // the port search looks them up there.
        SetStationRegistry(OpenRegistry((dir_ / "registry").string()));
        host_ = std::make_unique<DownloadTestHost>(dir_.string());
        // The store expects this file in the program folder, so it is copied from the build
        // directory before the store opens.
        std::filesystem::copy_file(std::string(MCDL_BINARY_DIR) + "/RecordCSV.sdi", dir_ / "program/RecordCSV.sdi");
        recordPaths_ = RecordFilePaths::For((dir_ / "program").string(), (dir_ / "system").string());
        host_->store = std::make_unique<UpgradeRecordStore>(host_->front, recordPaths_, kPassword,
                                                            MachineIdentity(kMachine), Language::English);
        host_->findPorts = [this](int line) {
            LineSettings& s = host_->Line(line).settings;
            return ::FindLinePorts(Location(line), s.diagPort, s.dataPort);
        };
    }
    void TearDown() override {
        for (int i = 0; i < kLineCount; ++i) {
            host_->Line(i).link.Port().Close();
            host_->Line(i).at.Port().Close();
        }
        for (auto& card : cards_) card->Detach();
        cards_.clear();
        host_.reset();
        SetStationRegistry(nullptr);
        Clock::SetScale(1.0);
        std::filesystem::remove_all(dir_);
    }

    template <typename F>
    static auto WithCard(SimCard& card, F f) {
        // The mutex is recursive, so f may call WithCard again on the same card without
        // deadlocking.
        std::lock_guard<std::recursive_mutex> lock(card.Card().mutex);
        return f(card.Card());
    }

    // What the station did to the card so far, in order.
    static std::vector<std::string> History(SimCard& card) {
        return WithCard(card, [](VirtualCard& c) { return c.history.Entries(); });
    }

    static std::string Location(int line) { return "sim-" + std::to_string(line + 1); }

    // Writes a release and points the line at it as the firmware directory choice does.
    void UseRelease(int line, GeneratedRelease::EfsLayout layout = GeneratedRelease::EfsLayout::kSingle,
                    const std::string& name = "release") {
        std::string root = (dir_ / name).string();
        // A release is written only the first time a name is used; later calls reuse the files on
        // disk and ignore the layout argument.
        if (!std::filesystem::exists(root)) {
            GeneratedRelease release;
            release.layout = layout;
            release.amssBytes = 24 * 1024;
            std::string error;
            ASSERT_TRUE(release.Write(root, error)) << error;
        }
        LineSettings& s = host_->Line(line).settings;
        s.firmwareDir = root;
        s.releaseLoaderPath = root + "/armprg.bin";
        s.partitionImagePath = root + "/partition.mbn";
        s.dblImagePath = root + "/dbl.mbn";
        s.fsblImagePath = root + "/fsbl.mbn";
        s.osblImagePath = root + "/osbl.mbn";
        s.amssImagePath = root + "/amss.mbn";
        s.dsp1ImagePath = root + "/dsp1.mbn";
        s.dsp2ImagePath = root + "/dsp2.mbn";
        // The single layout flashes efs.mbn and has no apps image; any other layout uses cefs.mbn
        // together with cefs_apps.mbn.
        const bool single = layout == GeneratedRelease::EfsLayout::kSingle;
        s.efsImagePath = root + (single ? "/efs.mbn" : "/cefs.mbn");
        s.cefsAppsImagePath = single ? "" : root + "/cefs_apps.mbn";
        s.nvDir = (dir_ / "nv").string();
        s.nvBackupPath = (dir_ / "nv").string() + "/Channel" + std::to_string(line + 1) + ".nvm";
        s.defaultNvPath = (dir_ / "default.nvm").string();
    }

    // A card plugged in at the line's location, found and probed as the line's watch
    // leaves it before START.
    SimCard& PlugCard(int line, const std::string& imei = "") {
        // The unique_ptr elements stay put when cards_ grows, so the returned reference stays
        // valid until TearDown.
        cards_.push_back(std::make_unique<SimCard>());
        SimCard& card = *cards_.back();
        if (!imei.empty()) WithCard(card, [&](VirtualCard& c) { c.normal.SetImei(imei); });
        SimCardBus bus;
        bus.registryRoot = (dir_ / "registry").string();
        bus.location = Location(line);
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a reference; the card is still returned when plugging fails.
        EXPECT_TRUE(card.Plug(bus, error)) << error;
        return card;
    }
    void ReadyLine(int line) {
        LineSteps steps(*host_, line);
        // The steps run in the order START needs them; results from the data port and the mode
        // check are not tested, so a card without a data port still gets probed.
        ASSERT_TRUE(host_->FindLinePorts(line));
        ASSERT_TRUE(steps.OpenDiagPort());
        steps.OpenDataPort();
        steps.IdentifyCardMode();
        ASSERT_TRUE(steps.ProbeCard());
    }

    // Runs the job on the line as START does (busy until the end step).
    void RunJob(int line) {
        host_->Line(line).busy = true;
        RunDownloadJob(*host_, line);
    }

    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string DecryptedStore() {
        std::string plain = (dir_ / "store.txt").string();
        // The plain text is written to store.txt in the scratch directory, so it is removed along
        // with the rest of the directory.
        EXPECT_TRUE(DecryptFile(recordPaths_.store, plain, kPassword));
        auto bytes = ReadBytes(plain);
        return std::string(bytes.begin(), bytes.end());
    }
    // The texts the line showed, in order.
    std::vector<std::string> Messages(int line) {
        std::vector<std::string> texts;
        for (const auto& e : host_->Events(line))
            if (e.rfind("message ", 0) == 0) texts.push_back(e.substr(8));
        return texts;
    }
    std::string LastMessage(int line) {
        auto texts = Messages(line);
        // Returns an empty string when the line showed no message.
        return texts.empty() ? std::string() : texts.back();
    }
    std::vector<int> Progress(int line) {
        std::vector<int> values;
        for (const auto& e : host_->Events(line))
            if (e.rfind("progress ", 0) == 0) values.push_back(std::stoi(e.substr(9)));
        return values;
    }

    std::filesystem::path dir_;
    std::unique_ptr<DownloadTestHost> host_;
    RecordFilePaths recordPaths_;
    std::vector<std::unique_ptr<SimCard>> cards_;
};

// The DIAG command that writes an NV item.
inline constexpr uint8_t kNvWriteCode = 0x27;

// Every NV item the card holds, by number.
inline std::map<uint16_t, NvStore::Data> NvSnapshot(VirtualCard& card) {
    // Items with no value are left out, so comparing two snapshots also shows items that appeared
    // or disappeared.
    std::map<uint16_t, NvStore::Data> values;
    for (uint16_t item : nv_items::AllItems())
        if (auto v = card.normal.nv.Value(item)) values[item] = *v;
    return values;
}

#pragma once
// A job host with what the job end needs to record for real: the encrypted record store
// and the fleet outbox in a scratch system directory.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fleet/FleetOutbox.h"
#include "job/JobEnd.h"
#include "platform/ScriptedPrompt.h"
#include "records/UpgradeRecordStore.h"
#include "tests/job/JobTestHost.h"

class FleetHost : public JobTestHost {
public:
    FleetHost(const std::string& dir, const std::string& station)
        : JobTestHost(dir),
          store_(prompt_, RecordFilePaths::For(dir, dir), "9482", MachineIdentity("MACHINE-1"), Language::English),
          outbox_(FleetOutbox::DirectoryIn(dir), station) {}

    UpgradeRecordStore* RecordStore() override { return &store_; }
    FleetOutbox* Outbox() override { return &outbox_; }
    FleetOutbox& Box() { return outbox_; }

    // The end step's record of one job on `line`, with the card's fields.
    bool Record(int line, const std::string& imei, bool passed, const std::string& versionBefore = "V1",
                const std::string& versionAfter = "V2") {
        UpgradeRecord& record = Line(line).upgradeRecord;
        record = UpgradeRecord{};
        record.imei = imei;
        record.versionBefore = versionBefore;
        record.versionAfter = passed ? versionAfter : "";
        record.startTime = "2024:02:29:10:00:00";
        record.toolVersion = "MultiCDMADownLoad";
        return RecordLineAttempt(*this, line, passed);
    }

private:
    ScriptedPromptOf<UserPrompt> prompt_;
    UpgradeRecordStore store_;
    FleetOutbox outbox_;
};

// Waits up to limitSeconds of real time (generous: a loaded machine) for pred.
inline bool WaitFor(const std::function<bool()>& pred, int limitSeconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A scratch directory removed at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// `mcdl records`: shows the station's upgrade records (decrypted in memory only) and
// its upgrade counters, so service staff can check what was recorded without exporting.
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/AppPaths.h"
#include "app/StationConfig.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "records/RecordCrypt.h"
#include "records/UpgradeCounters.h"
#include "records/UpgradeRecordStore.h"

namespace {

int RunRecords(const CliArgs& args) {
    long last = 0;
    if (!args.GetInt("last", 1, 1000000, last)) return cli_exit::kUsage;
    const AppPaths paths = PathsFromOptions(args);
    StationConfig config;
    if (!LoadStationConfig(paths.programDir, config)) return cli_exit::kUsage;
    const RecordFilePaths files = RecordFilePaths::For(paths.programDir, paths.systemDir);

    int result = cli_exit::kOk;
    if (!std::filesystem::exists(files.store)) {
        std::cout << "no record store yet (" << files.store << ")\n";
    } else {
        // Decrypt into a private temporary file, read it, remove it at once.
        char tempName[] = "/tmp/mcdl-records-XXXXXX";
        int fd = mkstemp(tempName);
        if (fd < 0) {
            std::cerr << "mcdl records: cannot create a temporary file\n";
            return cli_exit::kFailed;
        }
        close(fd);
        CryptFailure failure;
        if (!DecryptFile(files.store, tempName, config.RecordPassword(), &failure)) {
            std::cerr << "mcdl records: " << CryptFailureReport(failure) << "\n";
            result = cli_exit::kFailed;
        } else {
            std::ifstream in(tempName, std::ios::binary);
            std::vector<std::string> lines;
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) lines.push_back(line);
            }
            size_t from = (last > 0 && lines.size() > static_cast<size_t>(last)) ? lines.size() - last : 0;
            std::cout << "records (" << lines.size() << "):\n";
            for (size_t i = from; i < lines.size(); ++i) std::cout << "  " << lines[i] << "\n";
        }
        std::remove(tempName);
    }
    UpgradeCounters counters(UpgradeCounters::IniPathFor(paths.systemDir));
    std::string nowText, allText;
    counters.FormatCounts(nowText, allText);
    std::cout << "counts: now " << nowText << ", all " << allText << ", last clear " << counters.ClearTimeText()
              << "\n";
    return result;
}

CliRegistration registration{
    CliCommand{"records",
               "",
               "show the upgrade records and the upgrade counters",
               {kProgramDirOption, kSystemDirOption, {"last", "N", "show only the last N records"}},
               RunRecords}};

}  // namespace

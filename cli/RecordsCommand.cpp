// `mcdl records`: shows the station's upgrade records (decrypted in memory only) and
// its upgrade counters, so service staff can check what was recorded without exporting.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/AppPaths.h"
#include "app/JsonWriter.h"
#include "app/StationConfig.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "records/RecordCrypt.h"
#include "records/UpgradeCounters.h"
#include "records/UpgradeRecord.h"
#include "records/UpgradeRecordStore.h"

namespace {

// Text from the store made safe for a terminal: control bytes become '?' (UTF-8 stays).
std::string TerminalText(const std::string& text) {
    // Works byte by byte, so bytes from 0x80 up are kept and UTF-8 sequences pass through. Tabs,
    // newlines and DEL become '?' as well.
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return out;
}

// Columns a terminal gives the text: one per character, not per byte.
size_t ShownWidth(const std::string& text) {
    size_t width = 0;
    // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "é" (C3 A9)
    // counts as one column.
    for (unsigned char c : text) width += (c & 0xC0) != 0x80;
    return width;
}

// A column heading paired with a function that pulls that cell from a parsed record line.
struct Column {
    const char* name;
    std::string (*value)(const RecordLineFields&);
};

// The table's columns; the record password is never among them, nor anything else of the config.
const Column kColumns[] = {
    {"success", [](const RecordLineFields& f) { return std::string(f.record.succeeded ? "YES" : "NO"); }},
    {"IMEI", [](const RecordLineFields& f) { return f.record.imei; }},
    {"version before", [](const RecordLineFields& f) { return f.record.versionBefore; }},
    {"version after", [](const RecordLineFields& f) { return f.record.versionAfter; }},
    {"started", [](const RecordLineFields& f) { return f.record.startTime; }},
    {"ended", [](const RecordLineFields& f) { return f.record.endTime; }},
    {"machine", [](const RecordLineFields& f) { return f.machineId; }},
};
// Sizes the width array and each row, so every parsed row has exactly this many cells.
constexpr size_t kColumnCount = std::size(kColumns);

// One row per record under a row of column names; a line of another shape is shown whole.
void PrintTable(const std::vector<std::string>& lines, size_t from, size_t total) {
    // An empty optional marks a line that did not parse; it is later printed whole instead of in
    // columns.
    std::vector<std::optional<std::vector<std::string>>> rows;
    size_t widths[kColumnCount];
    // Widths start at the heading widths, so no column is narrower than its name.
    for (size_t k = 0; k < kColumnCount; ++k) widths[k] = ShownWidth(kColumns[k].name);
    for (size_t i = from; i < lines.size(); ++i) {
        const std::optional<RecordLineFields> fields = ParseRecordLine(lines[i]);
        if (!fields) {
            rows.emplace_back();
            continue;
        }
        std::vector<std::string> row;
        for (size_t k = 0; k < kColumnCount; ++k) {
            std::string cell = TerminalText(kColumns[k].value(*fields));
            // An empty field becomes "-", which is also what the width counts, so an empty cell
            // still shows.
            if (cell.empty()) cell = "-";
            widths[k] = std::max(widths[k], ShownWidth(cell));
            row.push_back(cell);
        }
        rows.emplace_back(std::move(row));
    }
    auto printRow = [&](const std::vector<std::string>& cells) {
        std::string text = " ";
        for (size_t k = 0; k < kColumnCount; ++k) {
            text += " " + cells[k];
            // Pads each cell to its column width plus one separating space; the last column is not
            // padded. For example, width 7 and cell "YES" add 5 spaces.
            if (k + 1 < kColumnCount) text += std::string(widths[k] - ShownWidth(cells[k]) + 1, ' ');
        }
        std::cout << text << "\n";
    };
    // total is the store's full line count, even when --last shows fewer.
    std::cout << "records (" << total << "):\n";
    // Column names only over records that have columns: noise from a wrong password has none.
    if (std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.has_value(); })) {
        std::vector<std::string> header;
        for (const Column& column : kColumns) header.push_back(column.name);
        printRow(header);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i])
            printRow(*rows[i]);
        else
            std::cout << "  " << TerminalText(lines[from + i]) << "\n";
    }
}

// One JSON object per shown line. A line that does not parse goes out under "text" without the
// terminal filtering.
void PrintJson(const std::vector<std::string>& lines, size_t from) {
    for (size_t i = from; i < lines.size(); ++i) {
        JsonObject object;
        object.String("event", "record");
        if (const std::optional<RecordLineFields> fields = ParseRecordLine(lines[i])) {
            const UpgradeRecord& r = fields->record;
            object.Bool("success", r.succeeded)
                .String("imei", r.imei)
                .String("versionBefore", r.versionBefore)
                .String("versionAfter", r.versionAfter)
                .String("shortVersion", r.shortVersion)
                .String("start", r.startTime)
                .String("end", r.endTime)
                .String("tool", r.toolVersion)
                .String("machine", fields->machineId);
        } else {
            object.String("text", lines[i]);
        }
        std::cout << object.Text() << "\n";
    }
}

// The store's lines, decrypted into a private temporary file that is removed at once.
bool ReadStore(const std::string& store, const std::string& password, std::vector<std::string>& lines) {
    // mkstemp replaces the Xs with a unique name and creates the file.
    char tempName[] = "/tmp/mcdl-records-XXXXXX";
    int fd = mkstemp(tempName);
    if (fd < 0) {
        std::cerr << CliRegistry::RunningName() << ": cannot create a temporary file\n";
        return false;
    }
    // Only the name is used from here on; DecryptFile writes the plaintext to that path.
    close(fd);
    CryptFailure failure;
    const bool decrypted = DecryptFile(store, tempName, password, &failure);
    if (!decrypted) {
        std::cerr << CliRegistry::RunningName() << ": " << CryptFailureReport(failure) << "\n";
    } else {
        std::ifstream in(tempName, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // Drops a trailing CR from CRLF lines; empty lines are skipped entirely.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
    }
    // The temporary file is removed whether or not decryption succeeded.
    std::remove(tempName);
    return decrypted;
}

int RunRecords(const CliArgs& args) {
    long last = 0;
    // 0 when --last is absent, which shows every record.
    if (!args.GetInt("last", 1, 1000000, last)) return cli_exit::kUsage;
    const bool json = args.Has("json");
    const AppPaths paths = PathsFromOptions(args);
    StationConfig config;
    // A broken station config ends the command with a usage exit before any file is read.
    if (!LoadStationConfig(paths.programDir, config)) return cli_exit::kUsage;
    const RecordFilePaths files = RecordFilePaths::For(paths.programDir, paths.systemDir);

    int result = cli_exit::kOk;
    if (!std::filesystem::exists(files.store)) {
        const std::string note = "no record store yet (" + files.store + ")";
        if (json)
            std::cout << JsonObject().String("event", "note").String("value", note).Text() << "\n";
        else
            std::cout << note << "\n";
    } else {
        std::vector<std::string> lines;
        // The counters are shown even when the store cannot be read.
        if (ReadStore(files.store, config.RecordPassword(), lines)) {
            // Index of the first shown line. For example, 10 lines with --last 3 give from 7;
            // --last 20 gives 0.
            const size_t from = (last > 0 && lines.size() > static_cast<size_t>(last)) ? lines.size() - last : 0;
            if (json)
                PrintJson(lines, from);
            else
                PrintTable(lines, from, lines.size());
        } else {
            result = cli_exit::kFailed;
        }
    }
    // Read in every case, including when there is no store yet.
    UpgradeCounters counters(UpgradeCounters::IniPathFor(paths.systemDir));
    if (json) {
        // In JSON mode the counters follow the record objects as a final "counts" event.
        std::cout << JsonObject()
                         .String("event", "counts")
                         .Number("nowSuccess", counters.NowSuccess())
                         .Number("nowTotal", counters.NowTotal())
                         .Number("allSuccess", counters.Success())
                         .Number("allTotal", counters.Total())
                         .String("lastClear", counters.ClearTimeText())
                         .Text()
                  << "\n";
        return result;
    }
    std::string nowText, allText;
    counters.FormatCounts(nowText, allText);
    std::cout << "counts: now " << nowText << ", all " << allText << ", last clear " << counters.ClearTimeText()
              << "\n";
    return result;
}

CliRegistration recordsRegistration{CliCommand{"records",
                                               "",
                                               "show the upgrade records and the upgrade counters",
                                               {kProgramDirOption,
                                                kSystemDirOption,
                                                {"last", "N", "show only the last N records"},
                                                {"json", "", "print one JSON object per record, then the counters"}},
                                               RunRecords}};

}  // namespace

// `mcdl fleet status` and `mcdl fleet report`: the fleet delivery's state on this
// station, and what the fleet database holds of every station's records.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/FleetConfig.h"
#include "app/JsonWriter.h"
#include "app/StationConfig.h"
#include "app/TerminalText.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "fleet/ConnInfoMask.h"
#include "fleet/FleetDatabase.h"
#include "fleet/FleetOutbox.h"

namespace {

// Widest a table cell may grow, in terminal columns, before FitToColumns shortens it.
constexpr int kCellColumns = 40;

// The [fleet] settings; nothing, with the reason printed, when the config does not parse
// or has no fleet database.
std::optional<FleetSettings> LoadFleetSettings(const AppPaths& paths) {
    StationConfig config;
    if (!LoadStationConfig(paths.programDir, config)) return std::nullopt;
    FleetSettings fleet = FleetSettingsOf(config);
    // Only this case prints its reason here; a config that fails to load returns from the call
    // above.
    if (!fleet.Configured()) {
        std::cerr << CliRegistry::RunningName() << ": no [fleet] database in " << config.Path() << "\n";
        return std::nullopt;
    }
    return fleet;
}

std::string Cell(const std::optional<std::string>& value) {
    // SQL NULL and an empty value both show as "-".
    if (!value || value->empty()) return "-";
    return FitToColumns(*value, kCellColumns);
}

int RunFleetStatus(const CliArgs& args) {
    const AppPaths paths = PathsFromOptions(args);
    const std::optional<FleetSettings> fleet = LoadFleetSettings(paths);
    if (!fleet) return cli_exit::kFailed;
    // The outbox is read from the system directory before the database is tried, so the pending
    // count and last delivery show even when the database is unreachable.
    const FleetOutbox outbox(FleetOutbox::DirectoryIn(paths.systemDir), fleet->station);
    const size_t pending = outbox.Pending().size();
    const std::string lastDelivery = outbox.LastDelivery();

    FleetDatabase db(fleet->database);
    const bool reachable = db.Connect();
    std::optional<bool> tables;
    if (reachable) tables = db.SchemaPresent();
    // The reason is db.Problem() when the database is not reachable or the schema check gave no
    // answer, and empty otherwise.
    const std::string reason = reachable && !tables ? db.Problem() : reachable ? "" : db.Problem();

    if (args.Has("json")) {
        JsonObject object;
        // The connection string is shown only through MaskedConnInfo, in both outputs.
        object.String("database", MaskedConnInfo(fleet->database))
            .String("station", fleet->station)
            .Bool("reachable", reachable);
        if (!reason.empty()) object.String("reason", reason);
        if (tables) object.Bool("tables", *tables);
        object.Number("pending", pending).String("lastDelivery", lastDelivery);
        std::cout << object.Text() << "\n";
    } else {
        std::cout << "database:      " << MaskedConnInfo(fleet->database) << "\n"
                  << "station:       " << FitToColumns(fleet->station, 80) << "\n"
                  << "reachable:     " << (reachable ? "yes" : "no") << (reason.empty() ? "" : " (" + reason + ")")
                  << "\n";
        // Printed only when the schema check ran; missing tables still end with exit code 0.
        if (tables)
            std::cout << "tables:        " << (*tables ? "present" : "missing (the station makes them)") << "\n";
        std::cout << "pending:       " << pending << "\n"
                  << "last delivery: " << (lastDelivery.empty() ? "none" : lastDelivery) << "\n";
    }
    // Exits 0 whenever the database connects, whatever the tables or the outbox hold.
    return reachable ? cli_exit::kOk : cli_exit::kFailed;
}

// YYYY-MM-DD with a month and a day that exist.
bool ValidDate(const std::string& text) {
    // The size check comes first, so the substr calls stay in range. YYYY-MM-DD is rewritten into
    // FleetTimestamp's colon form at midnight, which rejects months and days that do not exist.
    // The dashes are checked separately because substr skips them.
    return text.size() == 10 &&
           FleetTimestamp(text.substr(0, 4) + ":" + text.substr(5, 2) + ":" + text.substr(8, 2) + ":00:00:00") &&
           text[4] == '-' && text[7] == '-';
}

std::optional<std::string> OptionalArg(const CliArgs& args, const char* name) {
    // Absent and empty differ: "--station=" gives an engaged empty string, which filters on an
    // empty station name.
    if (!args.Has(name)) return std::nullopt;
    return args.Get(name);
}

void PrintTable(const std::vector<std::string>& header, const FleetDatabase::Rows& rows) {
    std::vector<size_t> widths;
    widths.reserve(header.size());
    // Header widths count bytes, while cell widths count terminal columns through TerminalWidth.
    for (const std::string& name : header) widths.push_back(name.size());
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        std::vector<std::string>& line = cells.emplace_back();
        // Only as many columns as the header has are kept, so the card table drops the ninth
        // column, the record line; JSON shows it.
        for (size_t k = 0; k < header.size() && k < row.size(); ++k) {
            line.push_back(Cell(row[k]));
            widths[k] = std::max(widths[k], static_cast<size_t>(TerminalWidth(line.back())));
        }
    }
    auto print = [&](const std::vector<std::string>& line) {
        std::string text;
        for (size_t k = 0; k < line.size(); ++k) {
            text += line[k];
            if (k + 1 < line.size())
                text += std::string(widths[k] - static_cast<size_t>(TerminalWidth(line[k])) + 2, ' ');
        }
        std::cout << text << "\n";
    };
    print(header);
    for (const auto& line : cells) print(line);
}

// Each filter is written as "$n IS NULL OR ...", so a NULL parameter disables it: $1 is the since
// date, $2 the station.
constexpr const char kTotals[] =
    "SELECT station, sum(passes), sum(attempts) FROM fleet_daily "
    "WHERE ($1::date IS NULL OR day >= $1::date) AND ($2::text IS NULL OR station = $2) "
    "GROUP BY station ORDER BY station";

// A record without an end_time is dated and ordered by the time it was delivered.
constexpr const char kCardRecords[] =
    "SELECT station, seq, line, passed, version_before, version_after, start_time, end_time, record_line "
    "FROM fleet_records WHERE imei = $1 "
    "AND ($2::date IS NULL OR coalesce(end_time, CAST(delivered_at AS timestamp)) >= $2::date) "
    "AND ($3::text IS NULL OR station = $3) "
    "ORDER BY coalesce(end_time, CAST(delivered_at AS timestamp)), station, seq";

int RunFleetReport(const CliArgs& args) {
    const std::optional<std::string> since = OptionalArg(args, "since");
    if (since && !ValidDate(*since)) return UsageError("--since takes a date YYYY-MM-DD, not \"" + *since + "\"");
    const std::optional<std::string> station = OptionalArg(args, "station");
    const std::optional<std::string> imei = OptionalArg(args, "imei");
    const bool json = args.Has("json");
    const AppPaths paths = PathsFromOptions(args);
    const std::optional<FleetSettings> fleet = LoadFleetSettings(paths);
    if (!fleet) return cli_exit::kFailed;

    FleetDatabase db(fleet->database);
    std::optional<FleetDatabase::Rows> rows;
    if (db.Connect()) {
        // With --imei the card query takes three parameters; otherwise the totals query takes two.
        rows = imei ? db.Query(kCardRecords, {*imei, since, station}) : db.Query(kTotals, {since, station});
    }
    // rows stays empty both when the connection fails and when the query fails; db.Problem() gives
    // the reason either way.
    if (!rows) {
        std::cerr << CliRegistry::RunningName() << ": " << db.Problem() << "\n";
        return cli_exit::kFailed;
    }
    if (imei) {
        static const std::vector<std::string> kHeader = {"station",        "seq",           "line",    "result",
                                                         "version before", "version after", "started", "ended"};
        if (!json) {
            PrintTable(kHeader, *rows);
            return cli_exit::kOk;
        }
        for (const auto& row : *rows) {
            // Rows without the nine expected columns are skipped in JSON.
            if (row.size() != 9) continue;
            std::cout << JsonObject()
                             .String("station", row[0].value_or(""))
                             .Raw("seq", row[1].value_or("0"))
                             .Raw("line", row[2].value_or("0"))
                             .Bool("passed", row[3] == "t")
                             .String("versionBefore", row[4].value_or(""))
                             .String("versionAfter", row[5].value_or(""))
                             .String("started", row[6].value_or(""))
                             .String("ended", row[7].value_or(""))
                             .String("record", row[8].value_or(""))
                             .Text()
                      << "\n";
        }
        return cli_exit::kOk;
    }
    if (!json) {
        PrintTable({"station", "passes", "attempts"}, *rows);
        return cli_exit::kOk;
    }
    for (const auto& row : *rows) {
        // Rows without three columns are skipped; NULL sums are written as 0.
        if (row.size() != 3) continue;
        std::cout << JsonObject()
                         .String("station", row[0].value_or(""))
                         .Raw("passes", row[1].value_or("0"))
                         .Raw("attempts", row[2].value_or("0"))
                         .Text()
                  << "\n";
    }
    return cli_exit::kOk;
}

CliRegistration statusRegistration{
    CliCommand{"fleet status",
               "",
               "the fleet database's state from this station: reachable, pending outbox entries, last delivery",
               {kProgramDirOption, kSystemDirOption, {"json", "", "print one JSON object"}},
               RunFleetStatus}};

// --imei switches the report from per-station totals to one card's records; --since and --station
// filter both reports.
CliRegistration reportRegistration{
    CliCommand{"fleet report",
               "",
               "passes and attempts per station, or every station's records of one card (--imei)",
               {kProgramDirOption,
                kSystemDirOption,
                {"since", "DATE", "only records that ended on or after DATE (YYYY-MM-DD)"},
                {"station", "NAME", "only this station's records"},
                {"imei", "IMEI", "the records of this card, from every station"},
                {"json", "", "print one JSON object per row"}},
               RunFleetReport}};

}  // namespace

/*
 * Keeps one libpq connection to the fleet database and runs every step without blocking. Connect
 * drives the asynchronous handshake and Run sends a statement, flushes it and collects its
 * results. Each does so in loops that wait on the socket in short slices between checks of the
 * time-out and, during the handshake, the stop flag. Query, SchemaPresent, EnsureSchema and
 * Deliver build on Run. Any failure leaves a password-free reason in problem_ through Fail, and a
 * statement that cannot be sent or answered in time drops the connection, so Connected then reads
 * false.
 */
#include "fleet/FleetDatabase.h"

#include <libpq-fe.h>
#include <poll.h>

#include "fleet/ConnInfoMask.h"
#include "fleet/FleetSchemaSql.h"
#include "platform/Clock.h"
#include "platform/Timeout.h"

namespace {

constexpr int kSliceRealMs = 20;

// Serialises the stations' first creation of the tables (any number that is the
// fleet's own).
constexpr const char kSchemaLock[] = "SELECT pg_advisory_xact_lock(4771853201);\n";

constexpr const char kSchemaPresent[] =
    "SELECT to_regclass('fleet_records') IS NOT NULL AND to_regclass('fleet_daily') IS NOT NULL";

constexpr const char kInsert[] =
    "INSERT INTO fleet_records (station, seq, line, imei, version_before, version_after, start_time, end_time, "
    "passed, record_line) VALUES ($1, $2::bigint, $3::smallint, $4, $5, $6, $7::timestamp, $8::timestamp, "
    "$9::boolean, $10) ON CONFLICT (station, seq) DO NOTHING";

constexpr const char kDelivered[] =
    "SELECT line, record_line FROM fleet_records WHERE station = $1 AND seq = $2::bigint";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::optional<std::string> Timestamp(const std::string& recordTime) {
    // An empty optional here is sent by Run as SQL NULL.
    return FleetTimestamp(recordTime);  // nothing stands for NULL
}

}  // namespace

FleetDatabase::FleetDatabase(std::string conninfo, const std::atomic<bool>* stop)
    : conninfo_(std::move(conninfo)), stop_(stop) {}

FleetDatabase::~FleetDatabase() { Disconnect(); }

// A non-null handle whose connection broke reads as not connected.
bool FleetDatabase::Connected() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

void FleetDatabase::Disconnect() {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
}

void FleetDatabase::Fail(const std::string& text) { problem_ = WithoutPassword(Trimmed(text), conninfo_); }

bool FleetDatabase::WaitSocket(bool forWrite, uint32_t sliceRealMs) {
    pollfd fd{};
    fd.fd = PQsocket(conn_);
    // A negative socket means libpq has none open. Returning true makes Connect ask libpq at once,
    // which then reports the failure.
    if (fd.fd < 0) return true;  // let libpq report what it knows
    fd.events = forWrite ? POLLOUT : POLLIN;
    // True when the socket is ready or poll fails; false only when the slice passed with nothing
    // to do.
    return ::poll(&fd, 1, static_cast<int>(sliceRealMs)) != 0;
}

bool FleetDatabase::Connect() {
    Disconnect();
    // The application name may be changed by the operator's string; the encoding may not:
    // every text is sent as UTF-8.
    const char* const keywords[] = {"application_name", "dbname", "client_encoding", nullptr};
    const char* const values[] = {"mcdl", conninfo_.c_str(), "UTF8", nullptr};
    // expand_dbname 1 makes libpq read the operator's string, given as dbname, as a full
    // connection string.
    conn_ = PQconnectStartParams(keywords, values, 1);
    if (conn_ == nullptr) {
        Fail("out of memory");
        return false;
    }
    const Timeout timeout(kConnectTimeoutMs);
    // libpq's asynchronous connect starts as if polling had answered writing, so the first wait is
    // for a writable socket.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    if (PQstatus(conn_) == CONNECTION_BAD) state = PGRES_POLLING_FAILED;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            Fail(PQerrorMessage(conn_));
            Disconnect();
            return false;
        }
        if (Stopped() || timeout.Reached()) {
            Fail(Stopped() ? "stopped" : "no connection within " + std::to_string(kConnectTimeoutMs / 1000) + " s");
            Disconnect();
            return false;
        }
        // A slice that ends with the socket not ready leaves the state as it was, so stop and
        // time-out are checked again every slice.
        if (WaitSocket(state == PGRES_POLLING_WRITING, kSliceRealMs)) state = PQconnectPoll(conn_);
    }
    // In non-blocking mode sending a statement returns at once, leaving the flush loop in Run to
    // push out the rest.
    if (PQsetnonblocking(conn_, 1) != 0) {
        Fail(PQerrorMessage(conn_));
        Disconnect();
        return false;
    }
    problem_.clear();
    return true;
}

bool FleetDatabase::Run(const std::string& sql, const std::vector<std::optional<std::string>>& params, bool wantsRows,
                        pg_result** result) {
    *result = nullptr;
    if (!Connected()) {
        Fail(conn_ == nullptr ? "not connected" : PQerrorMessage(conn_));
        Disconnect();
        return false;
    }
    std::vector<const char*> values;
    // An empty optional becomes a null pointer, which libpq sends as NULL.
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    // Without parameters the simple protocol is used, which accepts several statements in one
    // string, as EnsureSchema needs. With parameters, all are sent as text.
    const int sent = params.empty() ? PQsendQuery(conn_, sql.c_str())
                                    : PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                                        values.data(), nullptr, nullptr, 0);
    const Timeout timeout(statementTimeoutMs_);
    auto giveUp = [&](const std::string& text) {
        Fail(text);
        PQclear(*result);
        *result = nullptr;
        // A connection left in the middle of a statement is of no further use.
        Disconnect();
        return false;
    };
    if (sent == 0) return giveUp(PQerrorMessage(conn_));
    // PQflush returns 1 while data waits to be sent, 0 when all is out and -1 on failure.
    for (int flushed = PQflush(conn_); flushed != 0; flushed = PQflush(conn_)) {
        if (flushed < 0) return giveUp(PQerrorMessage(conn_));
        if (timeout.Reached()) return giveUp("the database took no statement in time");
        WaitSocket(true, kSliceRealMs);
    }
    bool completed = true;
    std::string failure;
    for (;;) {
        // PQisBusy stays nonzero until a whole result can be read without waiting; PQconsumeInput
        // takes in what has arrived.
        while (PQisBusy(conn_) != 0) {
            if (timeout.Reached()) return giveUp("the database did not answer in time");
            WaitSocket(false, kSliceRealMs);
            if (PQconsumeInput(conn_) == 0) return giveUp(PQerrorMessage(conn_));
        }
        // Results are read until libpq returns null, which leaves the connection ready for the
        // next statement. Only the last result is kept, and only the first failure's message.
        pg_result* next = PQgetResult(conn_);
        if (next == nullptr) break;
        const ExecStatusType status = PQresultStatus(next);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && completed) {
            completed = false;
            failure = PQresultErrorMessage(next);
        }
        PQclear(*result);
        *result = next;
    }
    // A failed statement keeps the connection, since all of its results were read; the reason is
    // the server's message.
    if (!completed || *result == nullptr) {
        Fail(completed ? "no result" : failure);
        PQclear(*result);
        *result = nullptr;
        return false;
    }
    // Example: a SELECT yields tuples and passes, while an INSERT run with wantsRows set yields
    // COMMAND_OK and fails here.
    if (wantsRows && PQresultStatus(*result) != PGRES_TUPLES_OK) {
        Fail("the statement returned no rows");
        PQclear(*result);
        *result = nullptr;
        return false;
    }
    return true;
}

std::optional<FleetDatabase::Rows> FleetDatabase::Query(const std::string& sql,
                                                        const std::vector<std::optional<std::string>>& params) {
    pg_result* result = nullptr;
    if (!Run(sql, params, true, &result)) return std::nullopt;
    Rows rows;
    // Cells are copied with their byte length, so a value holding a zero byte is kept whole; a
    // NULL cell becomes an empty optional.
    for (int row = 0; row < PQntuples(result); ++row) {
        std::vector<std::optional<std::string>>& cells = rows.emplace_back();
        for (int column = 0; column < PQnfields(result); ++column) {
            if (PQgetisnull(result, row, column) != 0) {
                cells.emplace_back();
            } else {
                cells.emplace_back(std::string(PQgetvalue(result, row, column),
                                               static_cast<size_t>(PQgetlength(result, row, column))));
            }
        }
    }
    PQclear(result);
    return rows;
}

std::optional<bool> FleetDatabase::SchemaPresent() {
    const std::optional<Rows> present = Query(kSchemaPresent, {});
    if (!present) return std::nullopt;
    // The server writes a boolean as text t or f; any other shape of answer counts as absent, not
    // as an error.
    return !present->empty() && present->front().size() == 1 && present->front()[0] == "t";
}

bool FleetDatabase::EnsureSchema() {
    const std::optional<bool> present = SchemaPresent();
    if (!present) return false;
    if (*present) return true;
    // One simple query is one transaction: the lock is held until the schema stands.
    pg_result* result = nullptr;
    if (!Run(std::string(kSchemaLock) + kFleetSchemaSql, {}, false, &result)) {
        // Run's reason is kept behind the prefix, so a missing right still shows in Problem.
        problem_ = "the fleet tables are missing and could not be made: " + problem_;
        return false;
    }
    PQclear(result);
    return true;
}

FleetDatabase::Delivery FleetDatabase::Deliver(const FleetRecord& record) {
    const std::string station = FleetText(record.station);
    const std::string seq = std::to_string(record.seq);
    const std::string recordLine = FleetText(record.recordLine);
    pg_result* result = nullptr;
    // Ten parameters in the statement's order: a time without value goes as NULL, and passed goes
    // as true or false text cast to boolean.
    const bool inserted =
        Run(kInsert,
            {station, seq, std::to_string(record.line), FleetText(record.imei), FleetText(record.versionBefore),
             FleetText(record.versionAfter), Timestamp(record.startTime), Timestamp(record.endTime),
             std::string(record.passed ? "true" : "false"), recordLine},
            false, &result);
    if (!inserted) return Delivery::Failed;
    const std::string rowsInserted = PQcmdTuples(result);
    PQclear(result);
    // With ON CONFLICT DO NOTHING the affected count reads 1 for a new row and 0 when station and
    // seq were already taken.
    if (rowsInserted == "1") return Delivery::Inserted;
    // The number is taken: by this very record (delivered before a crash kept its entry),
    // or by another one.
    const std::optional<Rows> rows = Query(kDelivered, {station, seq});
    if (!rows) return Delivery::Failed;
    // The same record is recognised by equal line and record_line text; any other content at that
    // number is a clash.
    if (rows->size() == 1 && rows->front().size() == 2 && rows->front()[0] == std::to_string(record.line) &&
        rows->front()[1] == recordLine)
        return Delivery::AlreadyThere;
    problem_ = "number " + seq + " of station " + station + " already holds another record";
    return Delivery::Clash;
}

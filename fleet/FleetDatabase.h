#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetRecord.h"

struct pg_conn;
struct pg_result;

// One connection to the fleet database (libpq). Every wait is bounded: the connection
// and each statement are driven without blocking and given up after their time-out
// (clock milliseconds) or as soon as the stop flag, when given, is raised. Error texts
// never hold the connection string's password.
class FleetDatabase {
public:
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    static constexpr uint32_t kStatementTimeoutMs = 20000;

    explicit FleetDatabase(std::string conninfo, const std::atomic<bool>* stop = nullptr);
    ~FleetDatabase();
    FleetDatabase(const FleetDatabase&) = delete;
    FleetDatabase& operator=(const FleetDatabase&) = delete;

    bool Connect();
    bool Connected() const;
    void Disconnect();
    // Bounds each later statement (clock ms; the default is kStatementTimeoutMs).
    void SetStatementTimeout(uint32_t ms) { statementTimeoutMs_ = ms; }
    // Why the last operation failed (password masked).
    const std::string& Problem() const { return problem_; }

    // Whether the tables and the view are there; nothing when that cannot be learnt.
    std::optional<bool> SchemaPresent();
    // Creates the tables and the view when one is missing; false (Problem says why,
    // a missing right included) when they are missing and could not be made.
    bool EnsureSchema();

    enum class Delivery {
        Inserted,      // the row is new
        AlreadyThere,  // the same record was delivered before (a crash before the removal)
        Clash,         // another record holds this station's number
        Failed,        // not known: try again later
    };
    Delivery Deliver(const FleetRecord& record);

    // Results of a query as text cells; nothing on failure.
    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    std::optional<Rows> Query(const std::string& sql, const std::vector<std::optional<std::string>>& params);

private:
    // Sends the statement and waits for its last result; true when it completed with
    // `wanted`'s status (command or tuples). `result` keeps the last result.
    bool Run(const std::string& sql, const std::vector<std::optional<std::string>>& params, bool wantsRows,
             pg_result** result);
    bool WaitSocket(bool forWrite, uint32_t sliceRealMs);
    bool Stopped() const { return stop_ != nullptr && stop_->load(); }
    void Fail(const std::string& text);

    std::string conninfo_;
    const std::atomic<bool>* stop_;
    pg_conn* conn_ = nullptr;
    std::string problem_;
    uint32_t statementTimeoutMs_ = kStatementTimeoutMs;
};

#pragma once
// A PostgreSQL server of the test program's own: made with initdb in a temporary
// directory and listening only on a Unix socket there. One server serves the whole
// program (a global environment, started by the first test that asks for it and stopped
// at the program's end, also after failures); each test makes its own database.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

class PgServer : public ::testing::Environment {
public:
    // The program's server, started when needed; nothing (and a reason) when the
    // PostgreSQL programs are not installed or the server did not start.
    static PgServer* Get(std::string* reason);

    void TearDown() override { Shutdown(); }

    // The server stopped and started again on the same data (a database that goes away).
    bool Stop();
    bool Start();

    // A new, empty database; its connection string.
    std::string CreateDatabase(const std::string& name);
    std::string ConnInfo(const std::string& database, const std::string& user = "postgres") const;
    const std::string& SocketDir() const { return dir_; }

    // Runs a statement as the server's superuser; the rows as text ("" for NULL), or
    // nothing on failure (with the error added to the test's failures).
    static std::optional<std::vector<std::vector<std::string>>> Exec(const std::string& conninfo,
                                                                     const std::string& sql);

private:
    bool Boot(std::string* reason);
    void Shutdown();
    bool RunTool(const std::vector<std::string>& args, const std::string& log);

    std::string binDir_;
    std::string dir_;
    bool running_ = false;
    bool asRoot_ = false;
};

// Skips the test, saying why, when there is no server.
#define REQUIRE_PG_SERVER(server)                \
    std::string pgReason;                        \
    PgServer* server = PgServer::Get(&pgReason); \
    if (server == nullptr) GTEST_SKIP() << pgReason;

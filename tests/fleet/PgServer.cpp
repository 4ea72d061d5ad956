/*
 * Runs a private PostgreSQL server for the tests. It finds initdb and pg_ctl under
 * /usr/lib/postgresql, makes a cluster in a fresh temporary directory, and starts it listening
 * only on a Unix socket in that same directory. One instance is registered as a GoogleTest global
 * environment before main runs; Get boots it lazily, and TearDown stops it and deletes the
 * directory. Boot runs initdb only while no directory exists yet, so Stop followed by Start or Get
 * reuses the same data. Exec opens a new libpq connection for each statement.
 */
#include "tests/fleet/PgServer.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

// Passed to posix_spawn so that each tool inherits the test program's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The function-local static is initialized once; AddGlobalTestEnvironment takes ownership of the
// object, which is never deleted here.
PgServer* TheServer() {
    static PgServer* server = [] {
        auto* made = new PgServer;  // owned by GoogleTest from here on
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    return server;
}

// Registered before main runs, so that its TearDown runs at the program's end.
[[maybe_unused]] PgServer* const registered = TheServer();

// Reverse path order tries, for example, the 16/bin directory before 15/bin. A missing
// /usr/lib/postgresql sets error and yields no candidates, so the result is "".
std::string FindBinDir() {
    std::vector<fs::path> candidates;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error))
        candidates.push_back(entry.path() / "bin");
    std::sort(candidates.rbegin(), candidates.rend());
    for (const fs::path& bin : candidates)
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl")) return bin.string();
    return {};
}

// An unreadable or missing log gives "", so a failure reason then ends right after its heading.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

PgServer* PgServer::Get(std::string* reason) {
    PgServer* server = TheServer();
    // The server boots only when it is not running, so a test that stopped it gets it restarted on
    // the same data directory.
    if (!server->running_ && !server->Boot(reason)) return nullptr;
    return server;
}

// posix_spawn does not search PATH, so argv[0] must be a full path, as runuser and the binDir_
// tools are. The tool gets /dev/null as stdin and the log, appended, as stdout and stderr. It
// succeeds only on a normal exit with status 0.
bool PgServer::RunTool(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all;
    // initdb refuses to run as root: the server runs as the package's postgres user.
    if (asRoot_) all = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // This runs after the open of descriptor 1, so stderr goes to the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PgServer::Boot(std::string* reason) {
    if (dir_.empty()) {
        binDir_ = FindBinDir();
        if (binDir_.empty()) {
            *reason =
                "PostgreSQL is not installed (no initdb and pg_ctl under /usr/lib/postgresql/*/bin): "
                "scripts/setup.sh installs it";
            return false;
        }
        char pattern[] = "/tmp/mcdl-pg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            *reason = "no temporary directory";
            return false;
        }
        dir_ = pattern;
        // As root, the directory must belong to postgres, because the tools run through runuser as
        // that user and initdb writes inside it.
        asRoot_ = ::geteuid() == 0;
        if (asRoot_) {
            const passwd* user = ::getpwnam("postgres");
            if (user == nullptr || ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                *reason = "running as root, and there is no postgres user to run the server";
                return false;
            }
        }
        // -A trust lets any local user connect without a password; -N skips syncing files to disk,
        // which a throwaway cluster does not need.
        if (!RunTool({binDir_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                      "--locale=C", "-N"},
                     dir_ + "/initdb.log")) {
            *reason = "initdb failed:\n" + ReadFile(dir_ + "/initdb.log");
            return false;
        }
    }
    if (!Start()) {
        *reason = "the server did not start:\n" + ReadFile(dir_ + "/server.log");
        return false;
    }
    return true;
}

bool PgServer::Start() {
    // listen_addresses='' turns off TCP and -k puts the socket in dir_; -w waits up to 120 s for
    // the server to come up. Turning off fsync and full-page writes trades crash safety for speed
    // on temporary data.
    running_ = RunTool({binDir_ + "/pg_ctl", "-D", dir_ + "/data", "-w", "-t", "120", "-s", "-l", dir_ + "/server.log",
                        "-o", "-c listen_addresses='' -k " + dir_ + " -c fsync=off -c full_page_writes=off", "start"},
                       dir_ + "/pg_ctl.log");
    return running_;
}

bool PgServer::Stop() {
    const bool stopped =
        RunTool({binDir_ + "/pg_ctl", "-D", dir_ + "/data", "-w", "-t", "120", "-s", "-m", "fast", "stop"},
                dir_ + "/pg_ctl.log");
    // running_ is cleared even when pg_ctl fails, so a later Get tries Start again.
    running_ = false;
    return stopped;
}

void PgServer::Shutdown() {
    if (dir_.empty()) return;
    if (running_) Stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    // Clearing dir_ makes any later Boot create a fresh cluster instead of reusing the deleted
    // one.
    dir_.clear();
}

std::string PgServer::ConnInfo(const std::string& database, const std::string& user) const {
    // libpq treats a host that begins with a slash as a socket directory, which is how this
    // reaches the Unix socket in dir_.
    return "host=" + dir_ + " dbname=" + database + " user=" + user;
}

std::string PgServer::CreateDatabase(const std::string& name) {
    // The drop comes first, so a name used again by another test still gets an empty database. The
    // name is spliced into the SQL unquoted.
    Exec(ConnInfo("postgres"), "DROP DATABASE IF EXISTS " + name);
    Exec(ConnInfo("postgres"), "CREATE DATABASE " + name);
    return ConnInfo(name);
}

std::optional<std::vector<std::vector<std::string>>> PgServer::Exec(const std::string& conninfo,
                                                                    const std::string& sql) {
    // PQconnectdb returns a connection object even when it fails, so PQfinish is still needed on
    // the failure path.
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
        PQfinish(conn);
        return std::nullopt;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    std::optional<std::vector<std::vector<std::string>>> rows;
    const ExecStatusType status = PQresultStatus(result);
    // A command without rows yields an empty vector, which is different from nullopt for a
    // failure. PQgetlength keeps values whole even when they contain NUL bytes.
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        rows.emplace();
        for (int row = 0; row < PQntuples(result); ++row) {
            auto& cells = rows->emplace_back();
            for (int column = 0; column < PQnfields(result); ++column)
                cells.emplace_back(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        }
    } else {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

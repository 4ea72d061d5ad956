// Delivery to a real PostgreSQL server of the test's own: records that wait while the
// database is away, crash windows, two stations at once, hostile text, passwords.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fleet/FleetDatabase.h"
#include "fleet/FleetDelivery.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "tests/fleet/FleetHost.h"
#include "tests/fleet/PgServer.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class FleetDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetScale(0.05);  // back-off from 50 real ms
        SetDebugOutputSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(debugMutex_);
            debug_ += line + "\n";
        });
    }
    void TearDown() override {
        SetDebugOutputSink({});
        Clock::SetScale(1.0);
    }
    std::string Debug() {
        std::lock_guard<std::mutex> lock(debugMutex_);
        return debug_;
    }
    static Rows Select(const std::string& conninfo, const std::string& sql) {
        return PgServer::Exec(conninfo, sql).value_or(Rows{});
    }

    ScratchDir dir_{"mcdl-fleet"};
    std::mutex debugMutex_;
    std::string debug_;
};

// Five jobs end while the database is down: the jobs pass, the outbox keeps the five;
// once it is up, five rows, each once, in the order of the local store.
TEST_F(FleetDeliveryTest, FiveRecordsWaitForTheDatabaseThenArriveOnceInOrder) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("five");
    FleetHost host(dir_.Path(), "bench-1");
    FleetDelivery delivery(host.Box(), conninfo);
    host.Box().SetAddedHook([&] { delivery.Wake(); });
    ASSERT_TRUE(pg->Stop());
    delivery.Start();
    const std::string imeis[] = {"100000000000001", "100000000000002", "100000000000003", "100000000000004",
                                 "100000000000005"};
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(host.Record(k % 2, imeis[k], k != 2));
    EXPECT_TRUE(WaitFor([&] { return !delivery.Query().problem.empty(); }));
    FleetDelivery::State state = delivery.Query();
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.pending, 5u);

    ASSERT_TRUE(pg->Start());
    EXPECT_TRUE(WaitFor([&] { return delivery.Query().pending == 0; }));
    delivery.Stop();
    const Rows rows = Select(conninfo, "SELECT seq, imei, passed, line FROM fleet_records ORDER BY delivered_at, seq");
    ASSERT_EQ(rows.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(rows[k][0], std::to_string(k + 1));
        EXPECT_EQ(rows[k][1], imeis[k]);
        EXPECT_EQ(rows[k][2], k == 2 ? "f" : "t");
        EXPECT_EQ(rows[k][3], std::to_string(k % 2 + 1));
    }
    EXPECT_EQ(delivery.Query().lastDelivery.substr(0, 2), "5 ");
    EXPECT_EQ(Select(conninfo, "SELECT passes, attempts FROM fleet_daily WHERE station = 'bench-1'"),
              (Rows{{"4", "5"}}));
}

// A crash after the commit but before the entry's removal: the entry is sent again and
// found there, and removed. A different record under the same number is never
// overwritten, and its entry is kept.
TEST_F(FleetDeliveryTest, ResentEntriesAreNotDuplicatedAndClashesAreKept) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("resent");
    FleetHost host(dir_.Path(), "bench-1");
    ASSERT_TRUE(host.Record(0, "200000000000001", true));
    ASSERT_TRUE(host.Record(0, "200000000000002", true));
    FleetDatabase db(conninfo);
    ASSERT_TRUE(db.Connect() && db.EnsureSchema()) << db.Problem();
    EXPECT_EQ(db.Deliver(*host.Box().Read(1)), FleetDatabase::Delivery::Inserted);
    FleetRecord other = *host.Box().Read(2);
    other.recordLine += " (another)";
    EXPECT_EQ(db.Deliver(other), FleetDatabase::Delivery::Inserted);

    FleetDelivery delivery(host.Box(), conninfo);
    delivery.Start();
    EXPECT_TRUE(WaitFor([&] { return delivery.Query().problem.find("number 2") != std::string::npos; }));
    delivery.Stop();
    EXPECT_EQ(host.Box().Pending(), (std::vector<uint64_t>{2}));
    EXPECT_EQ(Select(conninfo, "SELECT seq, count(*) FROM fleet_records GROUP BY seq ORDER BY seq"),
              (Rows{{"1", "1"}, {"2", "1"}}));
}

// Two stations deliver into one database at the same time, each creating the tables if
// it comes first: every record of both, none twice.
TEST_F(FleetDeliveryTest, TwoStationsAtOnceDeliverEverythingOnce) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("two");
    ScratchDir otherDir("mcdl-fleet-b");
    FleetHost a(dir_.Path(), "bench-a");
    FleetHost b(otherDir.Path(), "bench-b");
    constexpr int kEach = 12;
    for (int k = 0; k < kEach; ++k) {
        ASSERT_TRUE(a.Record(k % 8, "300000000000001", true));
        ASSERT_TRUE(b.Record(k % 8, "300000000000002", k % 3 != 0));
    }
    FleetDelivery deliverA(a.Box(), conninfo);
    FleetDelivery deliverB(b.Box(), conninfo);
    deliverA.Start();
    deliverB.Start();
    EXPECT_TRUE(WaitFor([&] { return deliverA.Query().pending == 0 && deliverB.Query().pending == 0; }));
    deliverA.Stop();
    deliverB.Stop();
    EXPECT_EQ(Select(conninfo,
                     "SELECT station, count(*), count(DISTINCT seq), min(seq), max(seq) FROM fleet_records "
                     "GROUP BY station ORDER BY station"),
              (Rows{{"bench-a", "12", "12", "1", "12"}, {"bench-b", "12", "12", "1", "12"}}));
}

// Quotes, semicolons, statements and non-ASCII text arrive as they were written; bytes
// that are no UTF-8 arrive replaced instead of holding up the outbox.
TEST_F(FleetDeliveryTest, HostileTextIsStoredVerbatim) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("hostile");
    FleetHost host(dir_.Path(), "bench 'x'; DROP TABLE fleet_records; --");
    const std::string before = "V1'); DELETE FROM fleet_records; --\"\\";
    const std::string after = "版本二 ü ; $1 %s";
    ASSERT_TRUE(host.Record(0, "35'\";--4", true, before, after));
    ASSERT_TRUE(host.Record(1, "400000000000002", true, std::string("bad\xff", 4), "V2"));
    const std::string storedLine = host.Box().Read(1)->recordLine;
    FleetDelivery delivery(host.Box(), conninfo);
    delivery.Start();
    EXPECT_TRUE(WaitFor([&] { return delivery.Query().pending == 0; }));
    delivery.Stop();
    const Rows rows = Select(conninfo,
                             "SELECT station, imei, version_before, version_after, record_line FROM fleet_records "
                             "ORDER BY seq");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{host.Box().Station(), "35'\";--4", before, after, storedLine}));
    EXPECT_EQ(rows[1][2], "bad\xEF\xBF\xBD");
}

// A connection string with a password: not in the delivery's problem, not in the debug
// output, in either form, whether the server is unreachable or refuses the user.
TEST_F(FleetDeliveryTest, PasswordsAppearInNoProblemOrLog) {
    REQUIRE_PG_SERVER(pg);
    const std::string secret = "Pw-9sQ2-secret";
    const std::string conninfos[] = {
        "host=" + dir_.Path() + "/nowhere dbname=x user=u password=" + secret,
        pg->ConnInfo("postgres", "nosuchuser") + " password=" + secret,
        "postgresql://nosuchuser:" + secret + "@/postgres?host=" + pg->SocketDir(),
    };
    for (const std::string& conninfo : conninfos) {
        FleetHost host(dir_.Path(), "bench-1");
        FleetDelivery delivery(host.Box(), conninfo);
        delivery.Start();
        EXPECT_TRUE(WaitFor([&] { return !delivery.Query().problem.empty(); }));
        const std::string problem = delivery.Query().problem;
        delivery.Stop();
        EXPECT_EQ(problem.find(secret), std::string::npos) << problem;
    }
    EXPECT_NE(Debug().find("not connected"), std::string::npos);
    EXPECT_EQ(Debug().find(secret), std::string::npos) << Debug();
}

// A role that may not create tables: the delivery reports it and keeps the entries.
TEST_F(FleetDeliveryTest, MissingTablesWithoutTheRightAreReported) {
    REQUIRE_PG_SERVER(pg);
    pg->CreateDatabase("noright");
    PgServer::Exec(pg->ConnInfo("postgres"), "DROP ROLE IF EXISTS clerk; CREATE ROLE clerk LOGIN");
    FleetHost host(dir_.Path(), "bench-1");
    ASSERT_TRUE(host.Record(0, "500000000000001", true));
    FleetDelivery delivery(host.Box(), pg->ConnInfo("noright", "clerk"));
    delivery.Start();
    EXPECT_TRUE(WaitFor([&] { return !delivery.Query().problem.empty(); }));
    const FleetDelivery::State state = delivery.Query();
    delivery.Stop();
    EXPECT_NE(state.problem.find("could not be made"), std::string::npos) << state.problem;
    EXPECT_EQ(host.Box().Pending().size(), 1u);
}

}  // namespace

// Connection strings as the station shows them: never with their password.
#include <gtest/gtest.h>

#include "app/FleetConfig.h"
#include "fleet/ConnInfoMask.h"

namespace {

struct MaskCase {
    const char* conninfo;
    const char* secret;
    const char* shown;  // a part the masked text keeps
};

TEST(ConnInfoMask, PasswordsNeverShowInEitherForm) {
    const MaskCase cases[] = {
        {"host=db.example dbname=fleet user=bench password=S3cr3t-pw", "S3cr3t-pw", "host=db.example"},
        {"password = 'with space\\'s' host=/run/pg", "with space's", "host=/run/pg"},
        {"postgresql://bench:Hunter2xyz@db.example:5433/fleet", "Hunter2xyz", "port=5433"},
        {"postgres://bench:p%40ss%3Aword@localhost/fleet?sslmode=disable", "p@ss:word", "sslmode=disable"},
    };
    for (const MaskCase& c : cases) {
        const std::string masked = MaskedConnInfo(c.conninfo);
        EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
        EXPECT_NE(masked.find("password=****"), std::string::npos) << masked;
        EXPECT_NE(masked.find(c.shown), std::string::npos) << masked;
    }
}

TEST(ConnInfoMask, UnparsableStringsAreNotShown) {
    EXPECT_EQ(MaskedConnInfo("host='db password=Secret99").find("Secret99"), std::string::npos);
    EXPECT_EQ(MaskedConnInfo("postgresql://u:Secret99@[::1").find("Secret99"), std::string::npos);
}

TEST(ConnInfoMask, ErrorTextsLoseEveryFormOfThePassword) {
    EXPECT_EQ(WithoutPassword("failed for password=Secret99 at Secret99", "host=x password=Secret99"),
              "failed for password=**** at ****");
    EXPECT_EQ(WithoutPassword("uri postgresql://u:p%40ss99@h/d, p@ss99", "postgresql://u:p%40ss99@h/d"),
              "uri postgresql://u:****@h/d, ****");
    EXPECT_EQ(WithoutPassword("x Secret99 y", "host='unclosed password=Secret99"), "x **** y");
}

}  // namespace

namespace {

// The desktop's status bar text, in both languages.
TEST(FleetStatusText, SaysConnectedAndPendingInBothLanguages) {
    EXPECT_EQ(FleetStatusText(true, 0, Language::English), "Fleet database: connected, 0 pending");
    EXPECT_EQ(FleetStatusText(false, 7, Language::English), "Fleet database: not connected, 7 pending");
    EXPECT_EQ(FleetStatusText(false, 7, Language::Chinese), "车队数据库：未连接，待发送 7 条");
}

}  // namespace

// `mcdl card ...` against `mcdl-cardsim` over ptys: both built programs, as service
// staff run them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/FrameCodec.h"
#include "link/SerialPort.h"
#include "platform/DeviceNamespace.h"
#include "sim/EfsStore.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;
using cli_process::ReadFile;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    // Reads through the shared text reader and turns each char into a byte.
    std::string text = ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Opened in binary mode, so the bytes reach the file unchanged.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CardCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The ports directory holds the simulator's port names; the environment points mcdl at
        // this test's own program and system directories. The simulator serves DIAG 5 and DATA 6
        // with a fixed IMEI.
        fs::create_directories(dir_ / "ports");
        fs::create_directories(dir_ / "program");
        // The station config and state of this test only.
        setenv("MCDL_PROGRAM_DIR", (dir_ / "program").c_str(), 1);
        setenv("MCDL_SYSTEM_DIR", (dir_ / "system").c_str(), 1);
        ASSERT_TRUE(sim_.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--diag-port", "5", "--data-port", "6",
                                      "--imei", "356938035643809"}));
    }

    // Runs `mcdl card <args>` on the virtual card's ports and waits for it (a minute
    // at most).
    Outcome Card(std::vector<std::string> args) {
        std::vector<std::string> all = {cli_process::Program("mcdl"), "card"};
        all.insert(all.end(), args.begin(), args.end());
        // Every run gets the port directory, DIAG port 5 and time scale 0.2 after the caller's
        // arguments; Run then waits up to 60 for it to finish.
        all.insert(all.end(), {"--port-dir", (dir_ / "ports").string(), "--diag-port", "5", "--time-scale", "0.2"});
        return cli_process::Run(all, dir_, 60);
    }

    // directory_ is declared before dir_, so dir_ is built from a directory that already exists.
    cli_process::TestDirectory directory_{"mcdl-card-cli"};
    const fs::path dir_ = directory_.Path();
    cli_process::CardSimProcess sim_;
};

TEST_F(CardCli, InfoShowsIdentityVersionsAndRevision) {
    Outcome o = Card({"info", "--data-port", "6"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("ESN:        80A1B2C3\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("IMEI:       356938035643809\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Version 8:  KESTREL_B104V02  (release version)\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Build:      M6280A-KESTREL-4417 Oct 12 2010"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Revision:   M6280A-KESTREL-4417\n"), std::string::npos) << o.out;

    o = Card({"info", "--json"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // rfind starting at position 0 returning 0 means the JSON output begins with the card-info
    // event and these fields, in this order.
    EXPECT_EQ(o.out.rfind("{\"event\":\"card-info\",\"esn\":\"80A1B2C3\",\"imei\":\"356938035643809\"", 0), 0u)
        << o.out;
}

TEST_F(CardCli, EveryRfCalibrationFileRoundTrips) {
    const auto& names = EfsStore::RfCalibrationNames();
    // The card has to expose exactly 16 calibration files, and each one is fetched, changed, put
    // back and fetched again.
    ASSERT_EQ(names.size(), 16u);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string cardPath = EfsStore::RfCalibrationPath(names[i]);
        const fs::path got = dir_ / names[i];
        Outcome o = Card({"efs-get", cardPath, got.string()});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        ASSERT_EQ(ReadBytes(got), EfsStore::RfCalibrationContent(i));

        // Put back something else, then fetch it again.
        std::vector<uint8_t> changed = ReadBytes(got);
        // Reversing the bytes and XOR-ing them with 0x5A gives changed content of the same length,
        // so the final fetch shows whether the put took effect.
        std::reverse(changed.begin(), changed.end());
        for (auto& b : changed) b ^= 0x5A;
        const fs::path put = dir_ / (names[i] + ".new");
        WriteBytes(put, changed);
        o = Card({"efs-put", put.string(), cardPath});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const fs::path again = dir_ / (names[i] + ".again");
        o = Card({"efs-get", cardPath, again.string()});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(ReadBytes(again), changed);
    }
}

TEST_F(CardCli, EfsErrorsLeaveNoPcFile) {
    // After each failed fetch, the target PC file must not exist at all, not even as an empty or
    // partial file.
    const fs::path pc = dir_ / "missing";
    Outcome o = Card({"efs-get", "/nv/item_files/rfnv/00099999", pc.string()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("cannot open /nv/item_files/rfnv/00099999 on the card"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(pc));

    // A leading slash plus 127 x's makes 128 characters, one over the limit, and the command
    // rejects it by length.
    o = Card({"efs-get", "/" + std::string(127, 'x'), pc.string()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("is longer than 127 characters"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(pc));
}

TEST_F(CardCli, NvWriteUsesTheConfiguredSpcAndNeverShowsIt) {
    // The program directory is passed as a single --program-dir= argument.
    const std::string program = "--program-dir=" + (dir_ / "program").string();
    {
        std::ofstream ini(dir_ / "program" / "MultiCDMADownLoad.ini");
        // The configured code does not match the card's, so the write is refused, and neither
        // output stream may contain the code.
        ini << "[station]\nspcCode=135791\n";
    }
    Outcome o = Card({"nv-write", "20460", "0A 1B 7E 7D", program});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("the correct SPC has not yet been entered"), std::string::npos) << o.err;
    EXPECT_EQ((o.out + o.err).find("135791"), std::string::npos);

    // Without the ini file the default code applies and the write succeeds; the output still must
    // not show that code.
    fs::remove(dir_ / "program" / "MultiCDMADownLoad.ini");  // the default code holds
    o = Card({"nv-write", "20460", "0A 1B 7E 7D", program});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ((o.out + o.err).find("482915"), std::string::npos);
    o = Card({"nv-read", "20460"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Reading the item back shows the four bytes that were written, followed by zeros.
    EXPECT_NE(o.out.find("NV 20460:\n  0A 1B 7E 7D 00 00"), std::string::npos) << o.out;
}

TEST_F(CardCli, ErrorsPrintTheLinkTextAndExitNonZero) {
    // Card-side refusals exit with 1 and print the link's text after the command's name.
    Outcome o = Card({"nv-read", "7"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "mcdl card nv-read: cannot read #7 NV Item, since Variable was not active\n");

    o = Card({"nv-write", "1", "01"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("Cannot Write #1 NVItem, Since Parameter is write-protected and thus read only"),
              std::string::npos)
        << o.err;

    // Malformed arguments exit with 2, which keeps them apart from card refusals (1) and port
    // failures (3).
    for (auto args : {std::vector<std::string>{"nv-read", "65536"},
                      {"nv-read", "12x"},
                      {"nv-write", "22", std::string(258, 'A')},
                      {"nv-write", "22", "ABC"}}) {
        EXPECT_EQ(Card(args).exitCode, 2) << args[1];
    }
    // Port 9 does not exist in the ports directory, so opening it fails and the command exits with
    // 3.
    o = Card({"info", "--data-port", "9"});  // no such port
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_NE(o.err.find("cannot open the DATA port COM9"), std::string::npos) << o.err;
}

// A station line holds the DIAG port with the card's answer to its own request still
// unread: `mcdl card` (run as root, whom TIOCEXCL lets through) is refused by name and
// neither sends a byte (the card would answer it) nor purges the holder's input.
TEST_F(CardCli, BusyPortIsRefusedWithoutAByteSent) {
    // This process is pointed at the simulator's ports, so holder opens the same COM5 that the
    // child process will try.
    DeviceNamespace::SetPortDir((dir_ / "ports").string());
    SerialPort holder;
    ASSERT_TRUE(holder.Open(5, 115200, 8, 1)) << holder.LastOpenError();
    const uint8_t versionRequest[] = {0x00};
    const std::vector<uint8_t> frame = frame::BuildFrame(versionRequest, sizeof versionRequest, false);
    ASSERT_EQ(holder.Write(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    // Polls every 20 ms, up to 500 times, until the count is positive and the same on two reads in
    // a row, then returns the last count.
    auto settledCount = [&holder] {
        int count = -1;
        for (int i = 0; i < 500 && (count <= 0 || holder.BytesWaiting() != count); ++i) {
            count = holder.BytesWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return count;
    };
    const int answer = settledCount();
    ASSERT_GT(answer, 0);

    // The refusal has to name the port and say that it is in use, and the unread answer has to
    // stay exactly as it was: nothing added by a sent request and nothing purged.
    Outcome o = Card({"info", "--data-port", "6"});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_NE(o.err.find("cannot open the DIAG port COM5: COM5 is in use by another program"), std::string::npos)
        << o.err;
    EXPECT_EQ(settledCount(), answer);
    // Resets the port directory so later tests in the same process don't use this test's ports.
    DeviceNamespace::SetPortDir("");
}

}  // namespace

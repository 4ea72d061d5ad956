#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"
#include "platform/InProcessLine.h"
#include "platform/TermiosDevice.h"
#include "sim/CardTransport.h"

namespace {

using InputWait = SerialDevice::InputWait;
using std::chrono::milliseconds;

// Real milliseconds that f takes.
template <typename F>
double RealMs(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A real pty pair: the test plays the card on the master, SerialPort opens the slave
// through "<port dir>/COM<N>".
class SerialPortPty : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mcdl-serial-XXXXXX";
        dir_ = mkdtemp(pattern);
        DeviceNamespace::SetPortDir(dir_);
        std::string error;
        card_ = PtyCardTransport::Create(dir_, 7, error);
        ASSERT_TRUE(card_) << error;
    }
    void TearDown() override {
        card_.reset();
        DeviceNamespace::SetPortDir("");
        std::filesystem::remove_all(dir_);
    }
    // Sends from the card and waits until the station sees all of it.
    void CardSends(SerialPort& port, size_t count, uint8_t value = 0x55) {
        int before = port.BytesWaiting();
        std::vector<uint8_t> bytes(count, value);
        card_->Write(bytes.data(), bytes.size());
        for (int i = 0; i < 200 && port.BytesWaiting() < before + static_cast<int>(count); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(port.BytesWaiting(), before + static_cast<int>(count));
    }
    std::vector<uint8_t> CardReceives(size_t count) {
        std::vector<uint8_t> got;
        uint8_t buf[512];
        for (int i = 0; i < 100 && got.size() < count; ++i) {
            size_t n = card_->Read(buf, sizeof buf, 10);
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    std::string dir_;
    std::unique_ptr<PtyCardTransport> card_;
};

TEST_F(SerialPortPty, OpenTwiceKeepsThePort) {
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    CardSends(port, 3);
    EXPECT_TRUE(port.Open(9, 9600, 8, 1));  // already open: nothing changes
    EXPECT_EQ(port.PortNumber(), 7);
    EXPECT_EQ(port.BytesWaiting(), 3);  // not purged by a second open
}

TEST_F(SerialPortPty, BadNumberFailsAndLeavesThePortReusable) {
    SerialPort port;
    EXPECT_FALSE(port.Open(42, 115200, 8, 1));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastOpenError().find("COM42"), std::string::npos);
    EXPECT_FALSE(port.Open(0, 115200, 8, 1));
    EXPECT_TRUE(port.Open(7, 115200, 8, 1));
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortPty, ClosedPortDoesNothing) {
    SerialPort port;
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(port.Write(buf, 4), 0);
}

TEST_F(SerialPortPty, ReadTakesAtMostMaxAndLeavesTheRest) {
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    uint8_t buf[512];
    EXPECT_EQ(port.Read(buf, 256), 0);  // nothing waiting
    CardSends(port, 300);
    EXPECT_EQ(port.Read(buf, 256), 256);
    EXPECT_EQ(port.BytesWaiting(), 44);
    EXPECT_EQ(port.Read(buf, 256), 44);
}

TEST_F(SerialPortPty, WriteDiscardsLateAnswerWriteKeepInputKeepsIt) {
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    const uint8_t request[3] = {0x01, 0x02, 0x03};
    CardSends(port, 5);
    EXPECT_EQ(port.WriteKeepInput(request, 3), 3);
    EXPECT_EQ(port.BytesWaiting(), 5);
    EXPECT_EQ(port.Write(request, 3), 3);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(CardReceives(6).size(), 6u);
}

TEST_F(SerialPortPty, BackToBackFramesArriveWhole) {
    // Each write only queues its bytes; nothing may cut the tail of the previous one.
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    std::vector<uint8_t> block(1024, 0xA5);
    std::vector<uint8_t> got;
    std::thread reader([&] { got = CardReceives(1024 * 20); });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(port.WriteKeepInput(block.data(), 1024), 1024);
    reader.join();
    EXPECT_EQ(got.size(), 1024u * 20);
}

TEST_F(SerialPortPty, VanishedPortFailsCleanlyAndCanBeReopened) {
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    card_.reset();  // the card is pulled: pty master closed, link removed
    uint8_t buf[8] = {0};
    EXPECT_EQ(port.Read(buf, 8), 0);
    EXPECT_EQ(port.Write(buf, 8), 0);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Open(7, 115200, 8, 1));
    std::string error;
    card_ = PtyCardTransport::Create(dir_, 7, error);
    ASSERT_TRUE(card_) << error;
    EXPECT_TRUE(port.Open(7, 115200, 8, 1));
    CardSends(port, 4);
}

// A wait for input ends when the card sends, and at once when the card is gone: a pty
// whose master has closed polls readable with nothing to read, which must not pass for
// input (a waiter would spin on it).
TEST_F(SerialPortPty, WaitReadableEndsOnInputAndAtOnceWhenTheCardIsGone) {
    SerialPort port;
    ASSERT_TRUE(port.Open(7, 115200, 8, 1));
    EXPECT_EQ(port.WaitReadable(0), InputWait::TimedOut);
    EXPECT_EQ(port.WaitReadable(20), InputWait::TimedOut);
    std::thread card([&] {
        std::this_thread::sleep_for(milliseconds(50));
        const uint8_t flag = 0x7E;
        card_->Write(&flag, 1);
    });
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Readable); }), 5000.0);
    card.join();
    uint8_t buf[4];
    EXPECT_EQ(port.Read(buf, 4), 1);

    card_.reset();
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Gone); }), 5000.0);
    port.Close();
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Gone); }), 5000.0);
}

// Another program holds the port (we run as root, whom TIOCEXCL lets through): a
// second opener is refused by name and leaves the holder's settings and unread bytes
// alone; once the holder lets go the port opens again.
TEST_F(SerialPortPty, PortHeldByAnotherOpenerIsRefusedUntouched) {
    std::string error;
    auto holder = TermiosDevice::Open(card_->LinkPath(), 9600, 8, 1, error);
    ASSERT_TRUE(holder) << error;
    const uint8_t bytes[3] = {1, 2, 3};
    card_->Write(bytes, sizeof bytes);
    for (int i = 0; i < 200 && holder->BytesWaiting() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(holder->BytesWaiting(), 3);

    SerialPort port;
    EXPECT_FALSE(port.Open(7, 115200, 8, 1));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastOpenError(), "COM7 is in use by another program");
    EXPECT_EQ(holder->BytesWaiting(), 3);  // not purged
    const int probe = ::open(card_->SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(probe, &settings), 0);
    ::close(probe);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));  // not set to 115200

    holder.reset();
    EXPECT_TRUE(port.Open(7, 115200, 8, 1)) << port.LastOpenError();
    SerialPort second;
    EXPECT_FALSE(second.Open(7, 115200, 8, 1));  // the station's own ports hold the port too
    EXPECT_EQ(second.LastOpenError(), "COM7 is in use by another program");
}

// The in-process ports of the virtual card say the same.
TEST(SerialPortInProcess, SecondOpenOfAPortIsRefusedWithTheSameText) {
    auto line = InProcessLine::Create();
    DeviceNamespace::Bind(12, line);
    SerialPort first, second;
    ASSERT_TRUE(first.Open(12, 115200, 8, 1));
    EXPECT_FALSE(second.Open(12, 115200, 8, 1));
    EXPECT_EQ(second.LastOpenError(), "COM12 is in use by another program");
    first.Close();
    line->Unplug();
    EXPECT_FALSE(second.Open(12, 115200, 8, 1));
    EXPECT_EQ(second.LastOpenError(), "COM12 is not present or already open");
    DeviceNamespace::Unbind(12);
}

// The in-process PC end wakes on the card's write, holds bytes on a limited link until
// they have crossed it, and lets a waiter go when the card is pulled.
TEST(SerialPortInProcess, WaitReadableFollowsTheLine) {
    auto line = InProcessLine::Create();
    DeviceNamespace::Bind(13, line);
    SerialPort port;
    ASSERT_TRUE(port.Open(13, 115200, 8, 1));
    EXPECT_EQ(port.WaitReadable(0), InputWait::TimedOut);
    std::thread card([&] {
        std::this_thread::sleep_for(milliseconds(50));
        const uint8_t flag = 0x7E;
        line->CardWrite(&flag, 1);
    });
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Readable); }), 5000.0);
    card.join();
    uint8_t buf[512];
    EXPECT_EQ(port.Read(buf, sizeof buf), 1);

    // 500 bytes at 1000 bytes per second are readable half a second after they were sent.
    line->SetBandwidth(1000);
    const std::vector<uint8_t> bytes(500, 0x55);
    const double took = RealMs([&] {
        line->CardWrite(bytes.data(), bytes.size());
        EXPECT_EQ(port.WaitReadable(0), InputWait::TimedOut);
        EXPECT_EQ(port.WaitReadable(10000), InputWait::Readable);
    });
    EXPECT_GE(took, 500.0);
    EXPECT_EQ(port.Read(buf, sizeof buf), 500);
    line->SetBandwidth(0);

    std::thread puller([&] {
        std::this_thread::sleep_for(milliseconds(50));
        line->Unplug();
    });
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Gone); }), 5000.0);
    puller.join();
    EXPECT_LT(RealMs([&] { EXPECT_EQ(port.WaitReadable(10000), InputWait::Gone); }), 5000.0);
    port.Close();
    DeviceNamespace::Unbind(13);
}

}  // namespace

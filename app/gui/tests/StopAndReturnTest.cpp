// The desktop station with a virtual card: STOP in the NV backup of a download ends the
// job before the card is sent anything that changes it, and a card pulled in the backup
// leaves a line that takes the next card as usual.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "device/DeviceWatch.h"
#include "platform/Clock.h"
#include "sim/CardOutput.h"

using namespace gui;

namespace {

// The NV read of the backup on which the test acts: well inside the backup (at about
// 13 % of the job), far from its end.
constexpr int kBackupRead = 200;

bool IsNvRead(const std::vector<uint8_t>& packet) { return !packet.empty() && packet[0] == 0x26; }

// Card history entries that change nothing on the card.
bool OnlyReads(const std::string& entry) {
    for (const char* read : {"nv read ", "efs read ", "download switch query"})
        if (entry.rfind(read, 0) == 0) return true;
    return false;
}

}  // namespace

class StopAndReturnTest : public QObject {
    Q_OBJECT

    // Blocks the card as it answers the backup's kBackupRead-th NV read until the test
    // has pressed STOP, then notes everything the card receives: the stop lands in the
    // backup on a loaded machine too.
    struct StopInBackup {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool stopPressed = false;
        // Guarded by the card's mutex.
        size_t historyAtStop = 0;
        std::vector<VirtualCard::Personality> programsAfterStop;
    };

    void HoldAtBackupRead(SimCard& card, StopInBackup& at) {
        std::lock_guard lock(card.Card().mutex);
        VirtualCard& v = card.Card();
        v.intercept = [&at, &v, reads = 0](const std::vector<uint8_t>& packet, CardOutput&) mutable {
            {
                std::lock_guard hold(at.mutex);
                if (at.stopPressed) {
                    at.programsAfterStop.push_back(v.personality);
                    return false;
                }
            }
            if (v.personality != VirtualCard::Personality::Normal || !IsNvRead(packet) || ++reads != kBackupRead)
                return false;
            std::unique_lock wait(at.mutex);
            at.reached = true;
            at.changed.notify_all();
            // Bounded, so that a test that fails here cannot hang the card.
            at.changed.wait_for(wait, std::chrono::seconds(30), [&] { return at.stopPressed; });
            at.historyAtStop = v.history.Entries().size();
            return false;
        };
    }

private slots:
    void initTestCase() { Clock::SetScale(0.03); }

    // STOP pressed in the backup of a download: the job ends without Pass, and from the
    // stop on the card sees no command of the downloader or the loader and nothing
    // that changes it (no switch, no mode change, no write).
    void stopInTheBackupSendsNoDownloaderCommand() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s));
        StopInBackup at;
        HoldAtBackupRead(s.card, at);
        s.Statuses();
        s.Click(form_id::StartButton(0));
        QVERIFY(WaitFor(
            [&] {
                std::lock_guard lock(at.mutex);
                return at.reached;
            },
            120000));
        s.Click(form_id::StopButton(0));
        {
            std::lock_guard lock(at.mutex);
            at.stopPressed = true;
        }
        at.changed.notify_all();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        QVERIFY2(!s.statuses.contains(LineStatus::Pass), "a stopped job never passes");

        std::lock_guard lock(s.card.Card().mutex);
        VirtualCard& card = s.card.Card();
        QCOMPARE(card.personality, VirtualCard::Personality::Normal);
        for (VirtualCard::Personality program : at.programsAfterStop)
            QVERIFY2(program == VirtualCard::Personality::Normal, "a downloader or loader command after STOP");
        const std::vector<std::string>& history = card.history.Entries();
        for (size_t i = at.historyAtStop; i < history.size(); ++i) QVERIFY2(OnlyReads(history[i]), history[i].c_str());
        QVERIFY(card.flash.images.empty());
    }

    // A card pulled in the backup of a download, then a card with another IMEI plugged
    // into the same socket once the line has found it empty: the job ends without Pass,
    // and the new card reaches Ready with START enabled, without a restart.
    void cardPulledInTheBackupThenANewCardIsReady() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s));
        std::atomic<bool> pulled{false};
        {
            std::lock_guard lock(s.card.Card().mutex);
            VirtualCard& v = s.card.Card();
            v.intercept = [&pulled, &v, reads = 0](const std::vector<uint8_t>& packet, CardOutput&) mutable {
                if (pulled.load()) return true;  // the card no longer answers
                if (v.personality != VirtualCard::Personality::Normal || !IsNvRead(packet)) return false;
                if (++reads < kBackupRead) return false;
                pulled = true;
                return true;
            };
        }
        s.Statuses();
        s.Click(form_id::StartButton(0));
        QVERIFY(WaitFor([&] { return pulled.load(); }, 120000));
        s.card.Detach();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        QVERIFY2(!s.statuses.contains(LineStatus::Pass), "a job whose card was pulled never passes");

        // The watch runs again and finds the socket empty for a while.
        DeviceWatch* watch = s.View().Watch(0);
        QVERIFY(watch != nullptr);
        const uint32_t searches = watch->Cycles();
        QVERIFY(WaitFor(
            [&] { return watch->Cycles() >= searches + 4 && !s.Form().ControlEnabled(form_id::StartButton(0)); },
            60000));

        SimCard fresh;
        {
            std::lock_guard lock(fresh.Card().mutex);
            fresh.Card().normal.SetImei("359999999999990");
        }
        SimCardBus bus;
        bus.registryRoot = s.dirs.RegistryRoot();
        bus.location = "1-1.4";
        std::string error;
        QVERIFY2(fresh.Plug(bus, error), error.c_str());
        QVERIFY(WaitFor(
            [&] {
                return s.Form().StatusImage(form_id::StatusImage(0)) == LineStatus::Ready &&
                       s.Form().ControlEnabled(form_id::StartButton(0)) && s.Doc().Line(0).cardPresence.load() == 2;
            },
            60000));
        QCOMPARE(s.View().DiagPort(0), fresh.DiagPort());
    }
};

QTEST_MAIN(StopAndReturnTest)
#include "StopAndReturnTest.moc"

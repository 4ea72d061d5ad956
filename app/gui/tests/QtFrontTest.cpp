// The Qt front's calls from line threads: they run on the interface thread while the
// caller waits, in call order; shutting the front down lets a waiting thread go.
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <atomic>
#include <thread>

#include "StationTestSupport.h"
#include "app/FormIds.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/MainForm.h"
#include "app/gui/QtFront.h"

using namespace gui;

// Each test builds its CMainFrame and QtFront on the test's own thread, which is the interface
// thread; worker threads call the front, and their calls block until this thread runs them.
class QtFrontTest : public QObject {
    Q_OBJECT

private slots:
    void workerCallsRunOnTheInterfaceThreadInOrder() {
        CMainFrame frame;
        QtFront front(frame);
        std::atomic<bool> done{false};
        std::vector<QString> seen;
        bool allOnInterfaceThread = true;
        auto* edit = frame.Form()->ControlAs<QLineEdit>(form_id::MessageBox(0));
        // The check is folded with &= so that a single emission off the interface thread fails the
        // whole test.
        connect(edit, &QLineEdit::textChanged, this, [&](const QString& text) {
            allOnInterfaceThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            seen.push_back(text);
        });
        std::optional<std::string> readBack;
        std::thread worker([&] {
            // Fifty synchronous writes, "0" to "49"; seen must hold exactly these, in this order.
            for (int i = 0; i < 50; ++i) front.SetControlText(form_id::MessageBox(0), std::to_string(i));
            // The worker's read sees its own last write: the calls are synchronous.
            readBack = front.ControlText(form_id::MessageBox(0));
            done = true;
        });
        // The worker is joined only after it reports done: joining at once would block the thread
        // its queued calls wait on.
        QVERIFY(WaitFor([&] { return done.load(); }));
        worker.join();
        QVERIFY(allOnInterfaceThread);
        QCOMPARE(readBack.value_or(""), std::string("49"));
        QCOMPARE(seen.size(), size_t(50));
        for (int i = 0; i < 50; ++i) QCOMPARE(seen[static_cast<size_t>(i)], QString::number(i));
        QVERIFY(!front.ControlText(99999).has_value());
        // A line edit has no checked state, so the front answers with an empty optional rather
        // than false.
        QVERIFY(!front.ControlChecked(form_id::MessageBox(0)).has_value());
    }

    void workerMessageBoxIsAnsweredOnTheInterfaceThread() {
        CMainFrame frame;
        QtFront front(frame);
        ModalAnswerer answerer;
        // The answerer is set to Yes while the request's default is No, so the result shows that
        // the dialog really ran and was answered.
        answerer.AnswerMessage(QMessageBox::Yes);
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            MessageRequest request;
            request.text = "Go on?";
            request.buttons = MessageButtons::YesNo;
            request.defaultAnswer = MessageAnswer::No;
            answer = static_cast<int>(front.ShowMessageBox(request));
        });
        QVERIFY(WaitFor([&] { return answer.load() >= 0; }));
        worker.join();
        QCOMPARE(answer.load(), static_cast<int>(MessageAnswer::Yes));
        QCOMPARE(answerer.Messages(), QStringList({"Go on?"}));
        // The request sets no caption, so the box carries the front's fixed title.
        QCOMPARE(answerer.Captions(), QStringList({"MultiCDMADownLoad"}));
    }

    // At shutdown the interface thread stops serving: a thread waiting on it is let
    // go with the fallback, and later calls return at once.
    void detachLetsWaitingThreadsGo() {
        CMainFrame frame;
        QtFront front(frame);
        std::atomic<bool> returned{false};
        std::optional<bool> status;
        std::thread worker([&] {
            status = front.SetStatusImage(form_id::StatusImage(0), LineStatus::Pass);
            front.SetControlText(form_id::MessageBox(0), "after");
            returned = true;
        });
        // qSleep processes no events, so the worker's first call stays queued and the worker stays
        // blocked.
        QTest::qSleep(100);  // the worker waits: this thread serves nothing meanwhile
        QVERIFY(!returned.load());
        front.Detach();
        worker.join();
        // After Detach the waiting call yields its fallback, false.
        QCOMPARE(status, std::optional<bool>(false));
        // Running the queued events now proves that the stale status call does nothing, and that
        // the later text call was never queued.
        QCoreApplication::processEvents();
        QVERIFY(!frame.Form()->StatusImage(form_id::StatusImage(0)).has_value());
        QCOMPARE(frame.Form()->ControlText(form_id::MessageBox(0)), QString());
    }

    void frameworkFiltersBecomeQtFilters() {
        // The pattern after '|' becomes the filter's list, and each extension is added again in
        // the opposite case: "*.bin" gives "(*.bin *.BIN)".
        QCOMPARE(QtFront::NameFilters("Bin Files(*.bin) | *.bin;||"), QStringList({"Bin Files(*.bin) (*.bin *.BIN)"}));
        QCOMPARE(QtFront::NameFilters("NVM Files(*.NVM) | *.NVM;||"), QStringList({"NVM Files(*.NVM) (*.NVM *.nvm)"}));
        QCOMPARE(QtFront::NameFilters("csv file(*.csv) | *.csv; ||"), QStringList({"csv file(*.csv) (*.csv *.CSV)"}));
        // An empty filter string yields no filters.
        QCOMPARE(QtFront::NameFilters(""), QStringList());
    }
};

QTEST_MAIN(QtFrontTest)
#include "QtFrontTest.moc"

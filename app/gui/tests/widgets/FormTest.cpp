// The frame, the form, the status images and the About box, without the station.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include "app/FormIds.h"
#include "app/gui/AboutBox.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/ElidingWidgets.h"
#include "app/gui/FormTemplate.h"
#include "app/gui/MainForm.h"
#include "app/gui/PanelCaptions.h"
#include "app/gui/PanelLayout.h"
#include "app/gui/StatusImages.h"

using namespace gui;

// Drives the form and frame only through their public calls, through Qt lookups by object name and
// through widget geometry. Each private slot builds its own frame or form, so no state carries
// over from one slot to the next.
class FormTest : public QObject {
    Q_OBJECT

    // The controls of one line's panel that the operator sees.
    static QList<int> PanelControls(int line) {
        // The order is part of the contract: linePanelsFitTheScreen takes element 0 of two of
        // these lists to measure the vertical step between panels, then compares element i with
        // element i. Both lists must therefore be built in the same order, and the line number
        // label must come first.
        return {LineNumberLabel(line),
                form_id::PortBox(line),
                form_id::PhoneBox(line),
                form_id::ProgressBar(line),
                form_id::ProgressText(line),
                form_id::MessageBox(line),
                form_id::StatusImage(line),
                form_id::CardState(line),
                form_id::StartButton(line),
                form_id::StopButton(line),
                form_id::ModeRadio(line, OperationMode::Download),
                form_id::ModeRadio(line, OperationMode::BackupNv),
                form_id::ModeRadio(line, OperationMode::RestoreNv),
                form_id::BindButton(line)};
    }
    // A control of a shown panel: visible, inside the form, and large enough for its
    // caption.
    static void CheckPanelControl(const MainForm& form, int line, int id, const QString& where) {
        QWidget* widget = form.Control(id);
        const QString name = where + QString("line %1 control %2").arg(line + 1).arg(id);
        QVERIFY2(widget->isVisible(), qPrintable(name + " hidden"));
        // The form's rect() has its origin at (0, 0). The child's geometry is therefore tested as
        // if it were in the form's own coordinates.
        QVERIFY2(form.rect().contains(widget->geometry()), qPrintable(name + " outside the form"));
        if (id == form_id::StatusImage(line)) {
            // The status image is held to the exact size of the Searching pixmap, which every
            // caller sets on every line. It has no caption, so the width check below does not
            // apply to it.
            QCOMPARE(widget->size(), StatusPixmapSize(LineStatus::Searching));
            return;
        }
        // Boxes and bars have no caption to hold; their size hint is a default.
        if (qobject_cast<QAbstractButton*>(widget) == nullptr && qobject_cast<QLabel*>(widget) == nullptr) return;
        // The size hint width is what Qt needs to show the whole caption. An actual width below it
        // means the caption is cut off.
        QVERIFY2(
            widget->sizeHint().width() <= widget->width(),
            qPrintable(name +
                       QString(" clipped: needs %1, has %2").arg(widget->sizeHint().width()).arg(widget->width())));
        // Only tool buttons also get a height check. Other buttons and labels are judged on width
        // alone.
        if (qobject_cast<QToolButton*>(widget) != nullptr)
            QVERIFY2(widget->sizeHint().height() <= widget->height(), qPrintable(name + " clipped in height"));
    }

    // A panel's line number, and tooltips in the language that name the line.
    static void CheckLineNumberAndTooltips(const MainForm& form, int line, Language language, const QString& where) {
        const QString number = QString::number(line + 1);
        QCOMPARE(form.ControlText(LineNumberLabel(line)), number);
        // English tooltips must be printable ASCII from space to tilde throughout. Chinese
        // tooltips need only contain the given Chinese text somewhere.
        const QRegularExpression inLanguage(language == Language::English ? "^[ -~]+$" : "线路");
        for (int id : {form_id::StartButton(line), form_id::StopButton(line), form_id::BindButton(line),
                       LineNumberLabel(line)}) {
            const QString tip = form.Control(id)->toolTip();
            QVERIFY2(tip.contains(number) && tip.contains(inLanguage),
                     qPrintable(where + QString("line %1 control %2 tooltip ").arg(number).arg(id) + tip));
        }
    }
    // Used only to label failure messages.
    static QString LanguageName(Language language) {
        return language == Language::English ? QStringLiteral("English") : QStringLiteral("Chinese");
    }

private slots:
    void frameIsFixedWithoutMaximize() {
        CMainFrame frame;
        frame.show();
        // The window is locked to one size: current, minimum and maximum size are all the same.
        // The maximize button hint is also cleared.
        QCOMPARE(frame.size(), QSize(945, 330));
        QCOMPARE(frame.minimumSize(), QSize(945, 330));
        QCOMPARE(frame.maximumSize(), QSize(945, 330));
        QVERIFY(!(frame.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(frame.windowTitle(), QString("Kestrel_DC_4417_4417AV1.00.00"));
        // Because minimum and maximum are equal, Qt clamps this resize back to 945 × 330.
        frame.resize(1200, 600);
        QCOMPARE(frame.size(), QSize(945, 330));
        // The frame makes itself reachable through the static Instance() while it is alive.
        QCOMPARE(CMainFrame::Instance(), &frame);
    }

    void everyControlIsFindableAtItsPlace() {
        CMainFrame frame;
        frame.show();
        MainForm* form = frame.Form();
        QCOMPARE(form->size(), QSize(934, 272));
        for (const ControlTemplate& control : FormControls()) {
            // Every control's object name is its decimal id. A lookup by name from the frame must
            // find the same widget as the form's own lookup by id.
            QWidget* widget = frame.findChild<QWidget*>(QString::number(control.id));
            QVERIFY2(widget != nullptr, qPrintable(QString("control %1").arg(control.id)));
            QCOMPARE(widget, form->Control(control.id));
            // The template's visible controls, and line 1's binding and stop buttons, line
            // number and card state.
            const bool added = control.id == form_id::BindButton(0) || control.id == form_id::StopButton(0) ||
                               control.id == LineNumberLabel(0) || control.id == form_id::CardState(0);
            // A control is visible if the template marks it visible or it is one of the four
            // line-1 controls the form shows on its own.
            QCOMPARE(widget->isVisible(), control.visible || added);
            // The status is wider than the template's image: the message box makes room.
            if (!control.visible || control.kind == ControlKind::Image || control.id == form_id::MessageBox(0))
                continue;
            // Template units are doubled into pixels. A template rect of (10, 5, 40, 12), for
            // instance, must land at QRect(20, 10, 80, 24).
            QCOMPARE(widget->geometry(),
                     QRect(control.rect.x * 2, control.rect.y * 2, control.rect.width * 2, control.rect.height * 2));
        }
        // A few spot checks of kinds and template captions.
        QCOMPARE(form->ControlAs<QAbstractButton>(form_id::StartButton(0))->text(), QString("START"));
        QVERIFY(!form->ControlAs<QAbstractButton>(form_id::StartButton(0))->icon().isNull());
        QVERIFY(!form->ControlAs<QAbstractButton>(form_id::StopButton(0))->icon().isNull());
        QCOMPARE(form->ControlAs<QRadioButton>(form_id::ModeRadio(0, OperationMode::Download))->text(),
                 QString("下载"));
        QCOMPARE(form->ControlAs<QGroupBox>(form_id::kRecordGroup)->title(), QString("Record"));
        QCOMPARE(form->ControlAs<QLabel>(form_id::ProgressText(0))->text(), QString("0/100"));
        QVERIFY(form->ControlAs<QLineEdit>(form_id::kFirmwareDirBox)->isReadOnly());
        // The bar's maximum of 100 is what clamps SetProgressValue further down.
        QCOMPARE(form->ControlAs<QProgressBar>(form_id::ProgressBar(0))->maximum(), 100);
        QCOMPARE(form->ControlAs<QAbstractButton>(form_id::kAutorunCheck)->text(),
                 QString("升级后打开自启动功能(U盘项目无效)"));
        // Line 1's binding button sits in the form's one free spot.
        QVERIFY(form->Control(form_id::BindButton(0))->isVisible());
    }

    void radioGroupsAreExclusiveOnlyWithinThemselves() {
        MainForm form;
        form.SetControlChecked(form_id::ModeRadio(0, OperationMode::Download), true);
        form.SetControlChecked(form_id::NvHandlingRadio(NvHandling::RfAndImei), true);
        form.SetControlChecked(form_id::ModeRadio(1, OperationMode::Download), true);
        QVERIFY(form.ControlChecked(form_id::ModeRadio(0, OperationMode::Download)));
        QVERIFY(form.ControlChecked(form_id::NvHandlingRadio(NvHandling::RfAndImei)));
        QVERIFY(form.ControlChecked(form_id::ModeRadio(1, OperationMode::Download)));
        form.SetControlChecked(form_id::ModeRadio(0, OperationMode::RestoreNv), true);
        QVERIFY(!form.ControlChecked(form_id::ModeRadio(0, OperationMode::Download)));
        QVERIFY(form.ControlChecked(form_id::ModeRadio(1, OperationMode::Download)));
        // Unchecking a radio is honoured, so every radio in the group can end up unchecked.
        form.SetControlChecked(form_id::ModeRadio(0, OperationMode::RestoreNv), false);
        QVERIFY(!form.ControlChecked(form_id::ModeRadio(0, OperationMode::RestoreNv)));
    }

    void controlUpdatesById() {
        MainForm form;
        form.SetControlText(form_id::MessageBox(0), "hello");
        QCOMPARE(form.ControlText(form_id::MessageBox(0)), QString("hello"));
        form.SetControlText(form_id::kRecordGroup, "记录");
        QCOMPARE(form.ControlText(form_id::kRecordGroup), QString("记录"));
        form.SetProgressValue(form_id::ProgressBar(0), 150);
        // 150 is past the bar's maximum of 100, so the stored value is clamped to 100.
        QCOMPARE(form.ProgressValue(form_id::ProgressBar(0)), 100);
        form.SetControlEnabled(form_id::kSwDirectoryButton, false);
        QVERIFY(!form.ControlEnabled(form_id::kSwDirectoryButton));
        // A status value the form does not know is refused with false, and no image is recorded
        // for the control.
        QVERIFY(!form.SetStatusImage(form_id::StatusImage(0), static_cast<LineStatus>(6)));
        QVERIFY(!form.StatusImage(form_id::StatusImage(0)).has_value());
        QVERIFY(form.SetStatusImage(form_id::StatusImage(0), LineStatus::Searching));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Searching);
        // The image control takes the size of the pixmap it shows.
        QCOMPARE(form.Control(form_id::StatusImage(0))->size(), QSize(100, 26));
        // No check follows; the call must simply return without effect.
        form.SetControlText(99999, "ignored");  // unknown ids are ignored
    }

    // A message or card state longer than its place shows its start and a visible "…";
    // the control's text and its tooltip stay whole. A short one shows as it is.
    void longTextsElideVisibly() {
        // Runs once with a single panel and once with all eight, so elision is checked in both
        // layouts.
        for (int lines : {1, 8}) {
            CMainFrame frame;
            frame.SetVisibleLines(lines);
            frame.show();
            MainForm* form = frame.Form();
            const QString reason =
                "The NV file is the backup of another card (IMEI 351234567890123), restore refused! Check the card.";
            form->SetControlText(form_id::MessageBox(0), reason);
            auto* box = form->ControlAs<ElidingLineEdit>(form_id::MessageBox(0));
            QVERIFY(box != nullptr);
            QCOMPARE(form->ControlText(form_id::MessageBox(0)), reason);
            QCOMPARE(box->toolTip(), reason);
            // QChar 0x2026 is the one-character horizontal ellipsis.
            QVERIFY2(box->ShownText().endsWith(QChar(0x2026)), qPrintable(box->ShownText()));
            // chopped(1) drops the ellipsis. What remains must be a prefix of the full text, so
            // the shown text begins with the message's start.
            QVERIFY(reason.startsWith(box->ShownText().chopped(1)));
            form->SetControlText(form_id::MessageBox(0), "Line1 success!");
            QCOMPARE(box->ShownText(), QString("Line1 success!"));

            const QString state = "Searching for the card on its new port...";
            form->SetControlText(form_id::CardState(0), state);
            auto* label = form->ControlAs<ElidingLabel>(form_id::CardState(0));
            QVERIFY(label != nullptr && label->isVisible());
            QCOMPARE(form->ControlText(form_id::CardState(0)), state);
            QCOMPARE(label->toolTip(), state);
            QVERIFY(label->ShownText().endsWith(QChar(0x2026)));
            form->SetControlText(form_id::CardState(0), "No Phone");
            QCOMPARE(label->ShownText(), QString("No Phone"));
            // Lets pending layout and paint events run before the grab renders the frame.
            QCoreApplication::processEvents();
            QVERIFY(!frame.grab().isNull());  // both paint without trouble
        }
    }

    // Every status is a large label (readable from two metres): a bold word at least 10
    // pixels high, in high contrast on its colour.
    void statusImagesHaveTheirColours() {
        // background is the pixel colour at the image's corner. text is the exact colour the word
        // is drawn in.
        struct Case {
            LineStatus status;
            QColor background;
            QColor text;
        };
        const Case cases[] = {
            {LineStatus::Ready, QColor(208, 208, 208), QColor(0, 100, 0)},
            {LineStatus::Running, QColor(0, 84, 180), Qt::white},
            {LineStatus::Pass, QColor(0, 128, 0), Qt::white},
            {LineStatus::Fail, QColor(200, 0, 0), Qt::white},
            {LineStatus::Searching, QColor(0, 112, 112), Qt::white},
            {LineStatus::Stopped, QColor(96, 96, 96), Qt::white},
        };
        for (const Case& c : cases) {
            const QString name = QString("status %1").arg(static_cast<int>(c.status));
            // The pixmap is converted to an image because pixel colours can only be read from a
            // QImage.
            const QImage image = StatusPixmap(c.status).toImage();
            QCOMPARE(image.size(), QSize(100, 26));
            QCOMPARE(StatusPixmapSize(c.status), QSize(100, 26));
            // The top-left pixel must be background, so the word does not reach that corner.
            QCOMPARE(image.pixelColor(0, 0), c.background);
            // top starts past the last row and bottom at -1. If no pixel has the text colour,
            // bottom stays -1 and the next check fails.
            int top = image.height();
            int bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Only exact matches count, so anti-aliased edge pixels in blended colours are
                    // ignored.
                    if (image.pixelColor(x, y) != c.text) continue;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            QVERIFY2(bottom >= 0, qPrintable(name + ": no text"));
            // The height runs from the first to the last row holding a text pixel. Text in rows 8
            // to 19, for example, gives 19 − 8 + 1 = 12 pixels, which passes.
            QVERIFY2(bottom - top + 1 >= 10, qPrintable(name + QString(": word %1 px high").arg(bottom - top + 1)));
        }
        // Unknown status values, above or below the listed ones, give a null pixmap rather than a
        // blank one.
        QVERIFY(StatusPixmap(static_cast<LineStatus>(6)).isNull());
        QVERIFY(StatusPixmap(static_cast<LineStatus>(-1)).isNull());
        // Drawn at the screen's ratio, not scaled up.
        QCOMPARE(StatusPixmap(LineStatus::Ready, 2.0).toImage().size(), QSize(200, 52));
    }

    void menusInBothLanguages() {
        CMainFrame frame;
        // The lambda rereads the menu bar on every call, so the same lambda reflects the titles
        // after SetMenuLanguage.
        auto titles = [&frame] {
            QStringList list;
            for (QAction* action : frame.menuBar()->actions()) list << action->text();
            return list;
        };
        QCOMPARE(titles(), QStringList({"Option", "Help"}));
        // Menu actions are found by object name, which is their numeric command id.
        QCOMPARE(frame.findChild<QAction*>("32781")->text(), QString("Exit"));
        QCOMPARE(frame.findChild<QAction*>("32782")->text(), QString("Help Topic"));
        QCOMPARE(frame.findChild<QAction*>("32783")->text(), QString("About..."));
        frame.SetMenuLanguage(Language::Chinese);
        QCOMPARE(titles(), QStringList({"选项", "帮助"}));
        QCOMPARE(frame.findChild<QAction*>("32781")->text(), QString("退出"));
        QCOMPARE(frame.findChild<QAction*>("32782")->text(), QString("帮助主题"));
        QCOMPARE(frame.findChild<QAction*>("32783")->text(), QString("关于..."));
        // Triggering an action makes the frame emit menuCommand with the command id as its first
        // argument.
        QSignalSpy spy(&frame, &CMainFrame::menuCommand);
        frame.findChild<QAction*>("32783")->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 32783);
    }

    void closeCheckCanRefuse() {
        CMainFrame frame;
        frame.show();
        bool allow = false;
        // The callback is asked on each close attempt. It captures allow by reference, so setting
        // allow later changes the answer without installing a new check.
        frame.SetCloseCheck([&allow] { return allow; });
        // A refused close returns false and leaves the window shown.
        QVERIFY(!frame.close());
        QVERIFY(frame.isVisible());
        allow = true;
        QVERIFY(frame.close());
    }

    void aboutBoxInBothLanguages() {
        struct Case {
            Language language;
            // Each field is named after the object name of the label it is compared with: 1194,
            // 1191 and 1192.
            QString title, l1194, l1191, l1192, ok;
        };
        const Case cases[] = {
            {Language::English, "About", "TXR 4417 4417A Download Software", "Kestrel_DC_4417_4417AV1.00.00", "", "OK"},
            {Language::Chinese, "关于", "TXR 4417 4417A Download Software", "TXR 4417 4417A 平台下载工具",
             "Kestrel_DC_4417_4417AV1.00.00", "确定"},
        };
        for (const Case& c : cases) {
            CAboutDlg box(c.language);
            QCOMPARE(box.windowTitle(), c.title);
            QCOMPARE(box.findChild<QLabel*>("1194")->text(), c.l1194);
            QCOMPARE(box.findChild<QLabel*>("1191")->text(), c.l1191);
            // An empty expected text means that label is not compared. The English case uses this
            // for label 1192.
            if (!c.l1192.isEmpty()) QCOMPARE(box.findChild<QLabel*>("1192")->text(), c.l1192);
            // Only the presence of text is checked for label 1193, not its wording.
            QVERIFY(!box.findChild<QLabel*>("1193")->text().isEmpty());
            QCOMPARE(box.findChild<QAbstractButton*>("1")->text(), c.ok);
            QCOMPARE(box.size(), QSize(412, 192));
            // The zero-delay timer fires inside the event loop that exec() starts and clicks
            // button "1". Without it, exec() would block the test waiting for a user.
            QTimer::singleShot(0, &box, [&box] { box.findChild<QAbstractButton*>("1")->click(); });
            // That button accepts the dialog, so exec() returns Accepted.
            QCOMPARE(box.exec(), int(QDialog::Accepted));
        }
    }

    // Every number of shown panels lays the visible controls out without overlap
    // (a group box only frames what lies inside it) and grows the window to fit.
    void linePanelsDoNotOverlap() {
        // Each panel count from 1 to 8 gets a fresh frame, so no layout carries over between
        // counts.
        for (int lines = 1; lines <= 8; ++lines) {
            CMainFrame frame;
            frame.SetVisibleLines(lines);
            MainForm* form = frame.Form();
            // The widest status image on every line.
            for (int line = 0; line < 8; ++line)
                form->SetStatusImage(form_id::StatusImage(line), LineStatus::Searching);
            frame.show();
            QList<QWidget*> shown;
            for (const ControlTemplate& control : FormControls()) {
                QWidget* widget = form->Control(control.id);
                // Group boxes are left out because they enclose the controls they frame and would
                // always intersect them.
                if (widget->isVisible() && control.kind != ControlKind::Group) shown << widget;
            }
            // Every pair is compared once, since b starts past a. Each visible control must also
            // lie inside the form.
            for (int a = 0; a < shown.size(); ++a) {
                QVERIFY(form->rect().contains(shown[a]->geometry()));
                for (int b = a + 1; b < shown.size(); ++b) {
                    QVERIFY2(!shown[a]->geometry().intersects(shown[b]->geometry()),
                             qPrintable(QString("%1 lines: %2 overlaps %3")
                                            .arg(lines)
                                            .arg(shown[a]->objectName(), shown[b]->objectName())));
                }
            }
            // Panels at index lines and above must be hidden, and those below it shown.
            for (int line = 0; line < 8; ++line) {
                const bool panelShown = line < lines;
                QCOMPARE(form->Control(form_id::PortBox(line))->isVisible(), panelShown);
                QCOMPARE(form->Control(form_id::StatusImage(line))->isVisible(), panelShown);
                QCOMPARE(form->Control(form_id::BindButton(line))->isVisible(), panelShown);
                QCOMPARE(form->Control(form_id::StartButton(line))->isVisible(), panelShown);
                QCOMPARE(form->Control(form_id::StopButton(line))->isVisible(), panelShown);
            }
            QVERIFY(frame.size().width() >= form->width());
            // The frame holds the form below the menu bar, so its height must be at least the
            // form's height plus the menu bar's height.
            QVERIFY(frame.size().height() >= form->height() + frame.menuBar()->height());
            // With one panel, the frame keeps the fixed size that frameIsFixedWithoutMaximize
            // expects.
            if (lines == 1) QCOMPARE(frame.size(), QSize(945, 330));
        }
    }

    // For every number of shown panels, in both languages: the window fits a 1280 × 800
    // screen with room for a title bar; every control of a shown panel lies inside the
    // form and is wide enough for its caption; with more than one panel, line 1's panel
    // is laid out as the others are.
    void linePanelsFitTheScreen() {
        constexpr int kScreenWidth = 1280;
        constexpr int kScreenHeight = 800;
        // A 40-pixel allowance is subtracted from the screen height for the window's title bar.
        constexpr int kTitleBarAllowance = 40;
        for (Language language : {Language::English, Language::Chinese}) {
            for (int lines = 1; lines <= 8; ++lines) {
                const QString where = QString("%1 lines, %2: ").arg(lines).arg(LanguageName(language));
                CMainFrame frame;
                MainForm* form = frame.Form();
                // Captions are set before the panel count and show(), so the measured sizes are
                // those of the chosen language's captions.
                SetPanelCaptions(*form, language);
                frame.SetVisibleLines(lines);
                for (int line = 0; line < 8; ++line)
                    form->SetStatusImage(form_id::StatusImage(line), LineStatus::Searching);
                frame.show();
                // The minimum size, current size and size hint must each fit the screen with the
                // title bar allowance.
                for (QSize size : {frame.minimumSize(), frame.size(), frame.sizeHint()}) {
                    QVERIFY2(size.width() <= kScreenWidth && size.height() + kTitleBarAllowance <= kScreenHeight,
                             qPrintable(where + QString("window %1 × %2").arg(size.width()).arg(size.height())));
                }
                // The form's geometry is relative to the central widget, so the holder rectangle
                // starts at (0, 0) with that widget's size.
                const QRect holder(QPoint(0, 0), frame.centralWidget()->size());
                QVERIFY2(holder.contains(form->geometry()), qPrintable(where + "form cut off"));

                for (int line = 0; line < lines; ++line) {
                    for (int id : PanelControls(line)) {
                        CheckPanelControl(*form, line, id, where);
                        // A QVERIFY failure inside the helper returns only from the helper. This
                        // check stops the whole slot at the first failure, so one failure does not
                        // set off a cascade of further ones.
                        if (QTest::currentTestFailed()) return;
                    }
                    const QString start = form->ControlText(form_id::StartButton(line));
                    QCOMPARE(start, language == Language::English ? QString("START") : QString("开始"));
                    QCOMPARE(form->ControlText(form_id::StopButton(line)),
                             language == Language::English ? QString("STOP") : QString("停止"));
                    CheckLineNumberAndTooltips(*form, line, language, where);
                    if (QTest::currentTestFailed()) return;
                    QVERIFY(!form->ControlAs<QAbstractButton>(form_id::StartButton(line))->icon().isNull());
                    if (lines == 1 || line == 0) continue;
                    const QList<int> first = PanelControls(0);
                    const QList<int> here = PanelControls(line);
                    const int dy = form->Control(here[0])->y() - form->Control(first[0])->y();
                    QVERIFY(dy > 0);
                    for (int i = 0; i < first.size(); ++i) {
                        QCOMPARE(form->Control(here[i])->geometry(),
                                 form->Control(first[i])->geometry().translated(0, dy));
                    }
                }
            }
        }
    }
};

// Creates the application object and runs each private slot in order. The moc include below
// supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(FormTest)
#include "FormTest.moc"

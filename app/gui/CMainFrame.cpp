/*
 * Implements the main window, which places the MainForm at the origin of a holder widget. It
 * rebuilds the whole menu bar whenever the language or the panel count changes, so the checked
 * panel item always matches the form. Menu actions only emit signals (menuCommand,
 * linePanelsChosen, languageChosen), so the frame itself runs none of the commands. FitToForm
 * sizes the window from how far the form has grown past its base dialog-unit size, and closeEvent
 * defers to an optional close check.
 */
#include "app/gui/CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "app/gui/FormTemplate.h"
#include "app/gui/GuiTexts.h"
#include "app/gui/MainForm.h"
#include "app/gui/PanelLayout.h"
#include "app/gui/StatusImages.h"
#include "platform/ProductInfo.h"

namespace gui {
namespace {

// Each constructor sets this, and a destructor clears it only when it still points at that frame,
// so destroying an older frame leaves a newer one's pointer in place.
CMainFrame* g_frame = nullptr;

QString Text(const BilingualText& text, Language language) { return QString::fromUtf8(text.In(language)); }

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    g_frame = this;
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QString::fromUtf8(kProductTitle));
    setWindowIcon(QIcon(ApplicationIconPixmap(64)));
    // Title, system menu, minimize and close; no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("FormHolder"));
    form_ = new MainForm(holder);
    form_->move(0, 0);
    setCentralWidget(holder);

    // Ctrl+O is accepted and does nothing.
    auto* open = new QShortcut(QKeySequence(QKeySequence::Open), this);
    open->setObjectName(QStringLiteral("57601"));

    // Runs after form_ is set, so the panel item matching the form's line count starts checked,
    // and FitToForm can read the form's size.
    SetMenuLanguage(Language::English);
    FitToForm();
}

CMainFrame::~CMainFrame() {
    if (g_frame == this) g_frame = nullptr;
}

CMainFrame* CMainFrame::Instance() { return g_frame; }

void CMainFrame::SetMenuLanguage(Language language) {
    menuLanguage_ = language;
    // A fresh menu bar, as loading the other menu resource and attaching it does.
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu* option = bar->addMenu(Text(kMenuOption, language));
    option->setObjectName(QStringLiteral("OptionMenu"));
    QMenu* panels = option->addMenu(Text(kMenuLinePanels, language));
    panels->setObjectName(QStringLiteral("LinePanelsMenu"));
    auto* panelGroup = new QActionGroup(panels);
    // The items are exclusive through the action group; each lambda captures its own count by
    // value.
    for (int lines = 1; lines <= kMaxVisibleLines; ++lines) {
        QAction* action = panels->addAction(Text(kMenuLinePanelCount, language).arg(lines));
        action->setObjectName(QStringLiteral("LinePanels%1").arg(lines));
        action->setCheckable(true);
        action->setChecked(form_ != nullptr && form_->VisibleLines() == lines);
        panelGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, lines] { emit linePanelsChosen(lines); });
    }
    QAction* chinese = option->addAction(Text(kMenuChinese, language));
    chinese->setObjectName(QStringLiteral("ChineseVersion"));
    connect(chinese, &QAction::triggered, this, [this] { emit languageChosen(Language::Chinese); });
    QAction* english = option->addAction(Text(kMenuEnglish, language));
    english->setObjectName(QStringLiteral("EnglishVersion"));
    connect(english, &QAction::triggered, this, [this] { emit languageChosen(Language::English); });
    option->addSeparator();
    QAction* exit = option->addAction(Text(kMenuExit, language));
    exit->setObjectName(QString::number(kCommandExit));
    connect(exit, &QAction::triggered, this, [this] { emit menuCommand(kCommandExit); });

    QMenu* help = bar->addMenu(Text(kMenuHelp, language));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* topic = help->addAction(Text(kMenuHelpTopic, language));
    topic->setObjectName(QString::number(kCommandHelpTopic));
    connect(topic, &QAction::triggered, this, [this] { emit menuCommand(kCommandHelpTopic); });
    QAction* about = help->addAction(Text(kMenuAbout, language));
    about->setObjectName(QString::number(kCommandAbout));
    connect(about, &QAction::triggered, this, [this] { emit menuCommand(kCommandAbout); });

    setMenuBar(bar);  // deletes the menu bar it replaces
}

void CMainFrame::SetVisibleLines(int lines) {
    // The form changes first, so the rebuilt menu checks the new count and FitToForm reads the new
    // form size.
    form_->SetVisibleLines(lines);
    SetMenuLanguage(menuLanguage_);
    FitToForm();
}

void CMainFrame::FitToForm() {
    // The original frame holds the 934 × 272 form in 945 × 330; more panels add their
    // rows and column to that.
    const int extraWidth = form_->width() - DluToPixelsX(kFormWidthDlu);
    const int extraHeight = form_->height() - DluToPixelsY(kFormHeightDlu);
    setFixedSize(kWidth + extraWidth, kHeight + extraHeight);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // With no check set, every close is accepted; when the check returns false, the event is
    // ignored and the window stays open.
    if (closeCheck_ && !closeCheck_()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace gui

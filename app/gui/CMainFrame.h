#pragma once
#include <QMainWindow>
#include <functional>

#include "platform/Language.h"

class QActionGroup;

namespace gui {

class MainForm;

// The main frame: a fixed-size window (945 × 330 with one line panel; taller and wider
// when more panels are shown, up to 1265 × 540 with eight) without maximize box or
// sizing border, holding the form and the menu of the current language. It asks its
// close check before it closes.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 945;
    static constexpr int kHeight = 330;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The process-wide reference to the frame (null before one exists).
    static CMainFrame* Instance();

    MainForm* Form() const { return form_; }

    // Attaches the menu of the language (English "Option"/"Help", Chinese "选项"/"帮助")
    // in place of the current one.
    void SetMenuLanguage(Language language);
    Language MenuLanguage() const { return menuLanguage_; }
    // Shows 1 to 8 line panels and fits the window to the form.
    void SetVisibleLines(int lines);

    // Asked on every close request; returning false keeps the window open.
    void SetCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }

signals:
    // A menu command: 32781 Exit, 32782 Help Topic, 32783 About...
    void menuCommand(int id);
    void linePanelsChosen(int lines);
    void languageChosen(Language language);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FitToForm();

    MainForm* form_ = nullptr;
    std::function<bool()> closeCheck_;
    Language menuLanguage_ = Language::English;
};

}  // namespace gui

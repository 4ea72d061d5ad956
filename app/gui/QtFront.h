#pragma once
#include <QObject>
#include <QString>
#include <atomic>

#include "app/Front.h"
#include "app/gui/UiThreadCall.h"

namespace gui {

class CMainFrame;
class MainForm;

// The front of the desktop station: message boxes, file and folder dialogs and the
// control updates of the view core, applied to the Qt form. Calls from the line
// threads run on the interface thread while the caller waits (UiThreadCall); calls on
// the interface thread run at once.
class QtFront : public QObject, public Front {
    Q_OBJECT
public:
    explicit QtFront(CMainFrame& frame, QObject* parent = nullptr);
    ~QtFront() override;

    // At shutdown: waiting threads are let go and later calls from them do nothing.
    void Detach() { calls_.Detach(); }

    MessageAnswer ShowMessageBox(const MessageRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;

    void SetControlText(int id, const std::string& text) override;
    void SetControlEnabled(int id, bool enabled) override;
    void SetProgressRange(int id, int low, int high) override;
    void SetProgressPosition(int id, int position) override;
    bool SetStatusImage(int id, LineStatus status) override;
    void SetCloseBoxEnabled(bool enabled) override;
    std::optional<std::string> ControlText(int id) override;
    std::optional<bool> ControlChecked(int id) override;

    // While the close box is greyed, the window ignores the close request.
    bool CloseBoxEnabled() const { return closeBoxEnabled_.load(); }

    // The framework's filter text ("Bin Files(*.bin) | *.bin;||") as a Qt name filter
    // list; extensions match in either case.
    static QStringList NameFilters(const std::string& filter);

signals:
    // Emitted on the interface thread right before a message box or dialog opens.
    void modalOpening(const QString& kind);

private:
    MessageAnswer ShowMessageBoxHere(const MessageRequest& request);
    std::optional<std::string> ShowFileDialogHere(const FileDialogRequest& request);
    std::optional<std::string> ShowFolderDialogHere(const FolderDialogRequest& request);

    CMainFrame& frame_;
    MainForm& form_;
    UiThreadCall calls_;
    std::atomic<bool> closeBoxEnabled_{true};
};

}  // namespace gui

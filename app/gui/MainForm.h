#pragma once
#include <QString>
#include <QWidget>
#include <map>
#include <optional>

#include "app/gui/FormTemplate.h"
#include "job/LineStatus.h"

class QButtonGroup;
class QLabel;

namespace gui {

// The main form: every control of the template as a Qt widget whose object name is
// its id ("1008"), placed by the panel layout for the number of shown lines. It holds
// no logic: clicks come out as commandTriggered(id) and the view core's control
// updates go in by id.
class MainForm : public QWidget {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);

    // The widget of a control id, or null.
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }
    static QString ObjectName(int id) { return QString::number(id); }

    // Shows 1 to 8 line panels and resizes the form to hold them.
    void SetVisibleLines(int lines);
    int VisibleLines() const { return visibleLines_; }

    // Control updates by id; unknown ids and unsuitable kinds are ignored.
    void SetControlText(int id, const QString& text);
    QString ControlText(int id) const;
    void SetControlEnabled(int id, bool enabled);
    bool ControlEnabled(int id) const;
    void SetControlChecked(int id, bool checked);
    bool ControlChecked(int id) const;
    // Progress bars: range 0 to 100, value clamped into it.
    void SetProgressValue(int id, int value);
    int ProgressValue(int id) const;
    // Status images; false for a value outside the named statuses.
    bool SetStatusImage(int id, LineStatus status);
    // The status an image shows; nothing while it shows none.
    std::optional<LineStatus> StatusImage(int id) const;

signals:
    // A button, radio or check box was clicked by the operator.
    void commandTriggered(int id);
    // A status image now shows the image of `status`.
    void statusImageChanged(int id, LineStatus status);

private:
    QWidget* CreateControl(const ControlTemplate& control);
    QWidget* CreatePanelButton(int id, const QString& caption);
    void PlaceControls();

    std::map<int, QWidget*> controls_;
    std::map<int, LineStatus> statusShown_;
    int visibleLines_ = 1;
};

}  // namespace gui

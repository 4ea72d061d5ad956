#include <QApplication>

#include "app/gui/CMainFrame.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    gui::CMainFrame frame;
    frame.show();
    return app.exec();
}

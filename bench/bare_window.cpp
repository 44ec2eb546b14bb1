// The yardstick for the program's start-up: a QMainWindow with a menu bar and a few labels,
// linked against Qt Widgets only. Ends at its first paint like the program's benchmark build.

#include "app/paint_probe.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    for (const char* title : {"&Datei", "&Optionen", "&Hilfe"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(title));
        menu->addAction(QStringLiteral("Eintrag"));
    }
    auto* central = new QWidget(&window);
    auto* grid = new QGridLayout(central);
    for (int row = 0; row < 6; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Feld %1").arg(row), central), row, 0);
        grid->addWidget(new QLabel(QStringLiteral("00:00:00"), central), row, 1);
    }
    window.setCentralWidget(central);
    if (varnoli::bench::PaintProbe::wanted()) {
        new varnoli::bench::PaintProbe(&window);
    }
    window.show();
    return QApplication::exec();
}

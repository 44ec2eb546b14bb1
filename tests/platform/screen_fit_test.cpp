#include "platform/help_window.h"
#include "platform/screen_fit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

TEST(ScreenFitTest, AWindowShrinksAndMovesIntoTheFreeArea) {
    const QRect screen(0, 0, 512, 384);
    struct Case {
        QRect geometry;
        QSize minimum;
        QRect expected;
        qreal ratio = 1.0;
        bool framed = true;
    };
    const Case cases[] = {
        // Fits already: stays.
        {{100, 100, 300, 200}, {}, {100, 100, 300, 200}},
        // Too large: the room less the frame, at the first place the frame allows.
        {{0, 0, 1200, 1040}, {}, {8, 40, 496, 336}},
        // Off the right and bottom edges: moved back.
        {{400, 300, 200, 100}, {}, {304, 276, 200, 100}},
        // A least size larger than the screen is kept, title bar on the screen.
        {{50, 50, 600, 400}, {560, 390}, {0, 40, 560, 390}},
        // At scale 2 the frame, drawn unscaled, takes half as many units.
        {{0, 0, 1200, 1040}, {}, {4, 20, 504, 360}, 2.0},
        // A frameless strip in the screen's corner stays there.
        {{0, 364, 300, 20}, {}, {0, 364, 300, 20}, 1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fittedWindowGeometry(c.geometry, c.minimum, screen, c.ratio, c.framed),
                  c.expected)
            << c.geometry.width() << "x" << c.geometry.height();
    }
}

TEST(ScreenFitTest, HelpWindowAndFileDialogOpenInsideTheScreen) {
    const std::unique_ptr<QObject> fitting(keepWindowsOnScreen(qApp));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    HelpWindow help(QUrl(QStringLiteral("qrc:/help/index.html")));
    help.resize(available.size() * 2);
    QFileDialog files;
    files.resize(available.size() * 2);
    QDialog large;
    large.setMinimumSize(10, 10);
    large.resize(available.width() + 300, 100);
    large.move(available.right() - 50, available.top());
    for (QWidget* window : std::initializer_list<QWidget*>{&help, &files, &large}) {
        SCOPED_TRACE(window->metaObject()->className());
        window->show();
        QApplication::processEvents();
        EXPECT_LE(window->width(), available.width() - kWindowFrameWidth);
        EXPECT_LE(window->height(), available.height() - kWindowFrameHeight);
        EXPECT_TRUE(available.contains(window->geometry()));
        window->hide();
    }
}

} // namespace
} // namespace varnoli

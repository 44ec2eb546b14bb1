#include "platform/window_frame.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace varnoli {

Qt::WindowFlags windowFlagsFor(const FrameFlags& frame, Qt::WindowFlags base) {
    Qt::WindowFlags flags = base | Qt::CustomizeWindowHint;
    if (frame.titleBar) {
        flags |= Qt::WindowTitleHint;
    }
    if (frame.systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (frame.minimizeButton) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

void setFrameTitle(QWidget* window, const QString& title) {
    window->setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);
}

void setProgramIcon(QWidget* window) {
    window->setWindowIcon(programIcon());
}

QIcon programIcon() {
    // Every size that is compiled in, so that the window system picks the one it shows. Read
    // as PNG outright: an icon made from the files lets every image format plugin look at
    // them first, which loads all of those plugins (and what they link) into the program.
    // Up to 128 px: what a window manager draws and reads. The 256 px one the desktop takes
    // from the icon theme, by the name in the desktop entry its window matches, and holding
    // and sending it would cost the window three times the rest.
    static const QIcon icon = [] {
        QIcon all;
        for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
            QImageReader reader(QStringLiteral(":/icons/varnoli-%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull()) {
                all.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
            }
        }
        return all;
    }();
    return icon;
}

} // namespace varnoli

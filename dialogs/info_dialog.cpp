/*
 * Builds the information dialog on a template and runs it modally. A table of text lines in dialog
 * units is turned into labels, one by one, by a helper that converts each place to pixels on the
 * template's surface. The version line goes through the same helper afterwards, because its text
 * is put together at run time.
 */
#include "dialogs/info_dialog.h"

#include "dialogs/dialogs.h"
#include "res/ids.h"

#include <QLabel>

#ifndef VARNOLI_VERSION
#define VARNOLI_VERSION "0.0.0"
#endif

namespace varnoli {

namespace {

struct InfoLine {
    const char* text;
    int x, y, width, height; // dialog units, origin bottom left
    bool heading;
};

// The template holds only the icon and the button; the texts fill the free surface.
constexpr InfoLine kLines[] = {
    {"Varnoli", 10, 88, 100, 14, true},
    {"Gebührenzähler für Telefongespräche", 10, 66, 137, 18, false},
    {"Zählt Einheiten und Kosten eines Gesprächs Sekunde für Sekunde.", 10, 34, 137, 26, false},
};

} // namespace

QString programVersion() {
    return QStringLiteral(VARNOLI_VERSION);
}

InfoDialog::InfoDialog(QWidget* owner) : TemplateDialog(ids::info::Dialog, owner) {
    setProgramIcon(this);
    TemplateWidget* area = client();
    // The y values count from the bottom, so the conversion to pixels needs the height of the
    // surface, in dialog units as well.
    const int clientHeight = area->dialogTemplate().height;
    auto addLabel = [&](const QString& text, int x, int y, int w, int h, bool heading) {
        auto* label = new QLabel(text, area);
        // Running text wraps within its width; the heading stays on one line.
        label->setWordWrap(!heading);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (heading) {
            QFont font = label->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.5);
            label->setFont(font);
        }
        label->setGeometry(area->units().toPixels(x, y, w, h, clientHeight));
        label->show();
    };
    // The texts hold umlauts and are plain bytes in the table, so they are read as UTF-8 here.
    for (const InfoLine& line : kLines) {
        addLabel(QString::fromUtf8(line.text), line.x, line.y, line.width, line.height,
                 line.heading);
    }
    addLabel(QStringLiteral("Version %1").arg(programVersion()), 10, 24, 137, 8, false);
}

void runInfoDialog(const DialogContext& context) {
    InfoDialog dialog(context.owner);
    dialog.exec();
}

} // namespace varnoli

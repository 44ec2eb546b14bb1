#include "platform/dialog_units.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace varnoli {

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetricsF fm(font);
    // The average as the old dialog units measured it, over the letters; the font's own
    // average (QFontMetrics::averageCharWidth) is often far narrower than real text.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits u;
    u.cx = std::max(1.0, fm.horizontalAdvance(letters) / letters.size()) / 4.0;
    u.cy = std::max(1.0, fm.height()) / 8.0;
    return u;
}

int DialogUnits::toPixelsX(int units) const {
    return static_cast<int>(std::lround(units * cx));
}

int DialogUnits::toPixelsY(int units) const {
    return static_cast<int>(std::lround(units * cy));
}

QRect DialogUnits::toPixels(int x, int y, int width, int height, int clientHeight) const {
    // Edges are rounded, not sizes, so that controls meeting in units meet in pixels.
    const int left = toPixelsX(x);
    const int right = toPixelsX(x + width);
    const int top = toPixelsY(clientHeight - y - height);
    const int bottom = toPixelsY(clientHeight - y);
    return QRect(left, top, right - left, bottom - top);
}

QFont templateFont(const DialogTemplate& tmpl, const QFont& fallback) {
    // "<points>.<face>"; the old bitmap faces are gone, so the size is kept and the face
    // becomes the fallback's sans-serif family.
    const qsizetype dot = tmpl.font.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return fallback;
    }
    bool ok = false;
    const int points = tmpl.font.left(dot).toInt(&ok);
    if (!ok || points <= 0 || points > 72) {
        return fallback;
    }
    QFont font = fallback;
    font.setPointSize(points);
    return font;
}

} // namespace varnoli

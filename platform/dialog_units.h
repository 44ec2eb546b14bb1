#pragma once

// The measure of dialog templates (platform/dialog_template.h) in a font's pixels.

#include "engine/export.h"
#include "platform/dialog_template.h"

#include <QFont>
#include <QRect>

namespace varnoli {

// Dialog units of a font: 1/4 of its average character width (the mean advance of A-Z and
// a-z), 1/8 of its height.
struct VARNOLI_CORE_EXPORT DialogUnits {
    double cx = 2.0; // pixels per horizontal unit
    double cy = 2.0; // pixels per vertical unit

    static DialogUnits forFont(const QFont& font);
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    // A rectangle in units (origin bottom left of a client area `clientHeight` units high) as
    // a Qt rectangle (origin top left) in pixels.
    QRect toPixels(int x, int y, int width, int height, int clientHeight) const;
};

// The font a template asks for ("8.Helv": 8 points, a sans-serif face), else `fallback`.
QFont templateFont(const DialogTemplate& tmpl, const QFont& fallback);

} // namespace varnoli

#pragma once

#include "engine/export.h"

#include <functional>

class QWidget;

namespace varnoli {

// Runs `then` once, right after the first paint of `window` has reached the screen, or a
// second after this call should the window not be painted by then. Work that the first
// sight of the window need not wait for goes here.
VARNOLI_CORE_EXPORT void afterFirstPaint(QWidget* window, std::function<void()> then);

} // namespace varnoli

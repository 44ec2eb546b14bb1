#pragma once

#include "engine/export.h"

class QStyle;

namespace varnoli {

// The proxy itself, in front of `base`, which it takes over.
QStyle* deferringMenuBarIcons(QStyle* base);

// Puts a proxy in front of the application's style that hands out the menu bar's overflow
// icon unread, to be read at its first use. Every QMenuBar asks for that icon when it is
// made, and reading it loads all image format plugins, which the first paint needs none
// of. Everything else goes to the style unchanged. Call it once, before any widget exists.
VARNOLI_CORE_EXPORT void deferMenuBarIcons();

} // namespace varnoli

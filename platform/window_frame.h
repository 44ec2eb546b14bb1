#pragma once

// A template window's frame: its flags, its title and the program's icon.

#include "engine/export.h"
#include "platform/dialog_template.h"

#include <QIcon>
#include <QString>
#include <QWidget>

namespace varnoli {

// Window flags for a template's frame (title bar, system menu/close, minimise button; never a
// maximise button). TemplateDialog always has a fixed size: its controls sit at fixed places.
Qt::WindowFlags windowFlagsFor(const FrameFlags& frame, Qt::WindowFlags base);
// Sets a window's title; an empty one becomes a blank, since Qt would show the program's
// file name ("varnoli") for an empty title.
void setFrameTitle(QWidget* window, const QString& title);

VARNOLI_CORE_EXPORT void setProgramIcon(QWidget* window);
// The program's icon in every size the resources hold (empty when they hold none).
QIcon programIcon();

} // namespace varnoli

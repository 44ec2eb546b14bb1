#pragma once

// The information dialog (3014): the program's name, icon and version; "Ok", Enter and
// Escape close it. It changes nothing.

#include "platform/template_window.h"

#include <QString>

namespace varnoli {

// "0.1.0": the version of the build.
QString programVersion();

class InfoDialog : public TemplateDialog {
public:
    explicit InfoDialog(QWidget* owner = nullptr);
};

} // namespace varnoli

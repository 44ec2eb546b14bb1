#pragma once

// The statistics window and the cost calculator need Qt Charts, which pulls in OpenGL; they
// live in a Qt plugin of their own that the program loads when one of them is first chosen,
// so that start-up loads none of it (platform/modules.h). The plugin gives the table of
// dialogs/insight_interface.h.

#include "dialogs/insight_interface.h"
#include "platform/modules.h"

#include <QString>

namespace varnoli {

// The module's file name, for messages.
inline constexpr char kInsightModuleFile[] = "libvarnoli-insight.so";

// The table of the code linked into this program (tests, the gallery, the module itself).
// Defined in the insight library only.
const InsightModule* linkedInsightModule();

// Loads the module from the first of folders that holds it under the safe-file rule and
// keeps it loaded; null when it is missing, refused or does not fit, with *problem saying so.
const InsightModule* loadInsightModule(const QList<ModuleFolder>& folders,
                                       QString* problem = nullptr);
// From the platform's module folders, loaded once; the reason why not in insightProblem().
const InsightModule* insightModule();
QString insightProblem();

// Once after the start: the modules that are missing, refused or do not fit and what still
// works without them, in German; empty when both are there. Nothing is loaded for it.
QString missingModulesNotice();

} // namespace varnoli

#pragma once

// Qt searches its plugins (platforms/, imageformats/, styles/, ...) in every folder of its
// library paths, and on its own adds the program's folder to them. In a copy of the program
// in a folder that others may write to, anyone could put code there that Qt would load into
// this program.

#include "engine/export.h"

#include <QString>
#include <QStringList>

namespace varnoli {

// Whether a folder named in QT_PLUGIN_PATH is kept: an absolute path whose folder belongs to
// the user or root and may be written neither by the group nor by others. The variable is the
// user's own choice; a relative entry would follow the current directory instead.
VARNOLI_CORE_EXPORT bool isTrustedPluginFolder(const QString& entry);

// Called before the QApplication exists: from then on Qt's library paths hold only the
// system's plugin folder and the trusted folders of QT_PLUGIN_PATH, never the program's folder
// or the current one. The environment is left as it was, for the programs started from here.
// Gives the library paths as they now stand.
VARNOLI_CORE_EXPORT QStringList keepQtPluginsToSystemFolders();

} // namespace varnoli

// The insight plugin as a build against a changed interface makes it (tests/CMakeLists.txt
// adds a field to a copy of dialogs/insight_interface.h).
#include "dialogs/insight_interface.h"

#include <QObject>

class ChangedInterfacePlugin : public QObject, public varnoli::InsightPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNOLI_INSIGHT_PLUGIN_IID FILE "insight_interface.json")
    Q_INTERFACES(varnoli::InsightPlugin)
public:
    const varnoli::InsightModule* insight() const override { return nullptr; }
};

#include "changed_interface_plugin.moc"

// The insight plugin; only the plugin is built from this file.
#include "dialogs/insight_interface.h"
#include "dialogs/insight_module.h"

#include <QObject>

namespace varnoli {

class InsightModulePlugin : public QObject, public InsightPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNOLI_INSIGHT_PLUGIN_IID FILE "insight_interface.json")
    Q_INTERFACES(varnoli::InsightPlugin)
public:
    const InsightModule* insight() const override { return linkedInsightModule(); }
};

} // namespace varnoli

#include "insight_entry.moc"

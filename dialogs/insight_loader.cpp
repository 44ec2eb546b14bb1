#include "dialogs/insight_module.h"
#include "platform/modules.h"

namespace varnoli {

const InsightModule* loadInsightModule(const QStringList& dirs) {
    const auto entry = reinterpret_cast<VarnoliInsightModuleEntry>(
        resolveModuleEntry(dirs, kInsightModuleFile, "varnoli_insight_module"));
    return entry != nullptr ? entry() : nullptr;
}

const InsightModule* insightModule() {
    static const InsightModule* module = loadInsightModule(moduleDirectories());
    return module;
}

} // namespace varnoli

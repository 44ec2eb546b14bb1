// The entry of the insight module; only the module is built from this file.
#include "dialogs/insight_module.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const varnoli::InsightModule* varnoli_insight_module() {
    return varnoli::linkedInsightModule();
}

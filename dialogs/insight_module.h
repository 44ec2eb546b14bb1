#pragma once

// The statistics window and the cost calculator need Qt Charts, which pulls in OpenGL; they
// live in a Qt plugin of their own that the program loads when one of them is first chosen,
// so that start-up loads none of it (platform/modules.h). The plugin gives this table.

#include "dialogs/insight_sources.h"
#include "engine/records.h"
#include "platform/modules.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace varnoli {

class MessageBoxes;
class Profile;

// What the program hands the windows when they open.
struct InsightContext {
    // Where each window keeps its size, place, page, period and sort; null keeps nothing.
    Profile* profile = nullptr;
    // The main window's "Feiertag" box, which the calculator's starts as.
    bool holiday = false;
};

struct InsightModule {
    // "Auswertung": one window at a time, a child of owner; a second call raises it.
    // logPath is asked at every reading, sources for the comparison and the billing period.
    QWidget* (*openStatistics)(QWidget* owner, std::function<QString()> logPath,
                               std::function<void(int panel)> showHelp, MessageBoxes* messages,
                               const InsightContext& context, InsightSources sources);
    // "Kosten berechnen" with the own tariffs (names in UTF-8) and the main window's choices;
    // its "Feiertag" box starts as context says.
    QWidget* (*openCostCalculator)(QWidget* owner, std::function<void(int panel)> showHelp,
                                   std::vector<OwnTariff> tariffs, int selectedTariff, int country,
                                   const InsightContext& context, InsightSources sources);
};

class InsightPlugin {
public:
    virtual ~InsightPlugin() = default;
    virtual const InsightModule* insight() const = 0;
};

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

#define VARNOLI_INSIGHT_PLUGIN_IID "org.varnoli.Insight/3"
Q_DECLARE_INTERFACE(varnoli::InsightPlugin, VARNOLI_INSIGHT_PLUGIN_IID)

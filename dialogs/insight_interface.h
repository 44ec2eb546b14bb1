#pragma once

// What the insight plugin gives the program: the whole of its interface. The build derives its
// version from this file and the headers it names (VARNOLI_INSIGHT_INTERFACE_VERSION, see the
// top CMakeLists.txt), so a change here or in a type it names gives a new version by
// itself.

#include "dialogs/insight_sources.h"
#include "engine/records.h"
#include "insight_interface_version.h"

#include <QObject>
#include <QString>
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

} // namespace varnoli

#define VARNOLI_INSIGHT_PLUGIN_IID "org.varnoli.Insight/" VARNOLI_INSIGHT_INTERFACE_VERSION
Q_DECLARE_INTERFACE(varnoli::InsightPlugin, VARNOLI_INSIGHT_PLUGIN_IID)

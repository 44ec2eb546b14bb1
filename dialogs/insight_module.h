#pragma once

// The statistics window and the cost calculator need Qt Charts, which pulls in OpenGL; they
// live in a module of their own that the program loads when one of them is first chosen, so
// that start-up loads none of it. The module exports one C function returning this table.

#include "engine/records.h"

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
    // logPath is asked at every reading.
    QWidget* (*openStatistics)(QWidget* owner, std::function<QString()> logPath,
                               std::function<void(int panel)> showHelp, MessageBoxes* messages,
                               const InsightContext& context);
    // "Kosten berechnen" with the own tariffs (names in UTF-8) and the main window's choices;
    // its "Feiertag" box starts as context says.
    QWidget* (*openCostCalculator)(QWidget* owner, std::function<void(int panel)> showHelp,
                                   std::vector<OwnTariff> tariffs, int selectedTariff, int country,
                                   const InsightContext& context);
};

// The module's file name, for messages.
inline constexpr char kInsightModuleFile[] = "libvarnoli-insight.so";

// The table of the code linked into this program (tests, the gallery, the module itself).
// Defined in the insight library only.
const InsightModule* linkedInsightModule();

// Loads the module from the first of dirs that holds it and keeps it loaded; null when it is
// missing or does not fit.
const InsightModule* loadInsightModule(const QStringList& dirs);
// From the platform's module folders, loaded once.
const InsightModule* insightModule();

} // namespace varnoli

extern "C" {
using VarnoliInsightModuleEntry = const varnoli::InsightModule* (*)();
}

/*
 * Finds the insight plugin in the module folders, loads it and hands out its function table, or a
 * reason in German why there is none. The check of the file comes first and its result carries the
 * reason along; loading and the cast to the plugin interface follow. The program-wide result is
 * made at first use and then shared by the table and its reason.
 */
#include "dialogs/insight_module.h"

namespace varnoli {

namespace {

ModuleCheck checkInsight(const QList<ModuleFolder>& folders) {
    return checkModule(folders, QLatin1String(kInsightModuleFile),
                       QStringLiteral(VARNOLI_INSIGHT_PLUGIN_IID));
}

struct LoadedInsight {
    const InsightModule* module = nullptr;
    QString problem;
};

const LoadedInsight& loadedInsight() {
    // Filled at the first call and kept, failure included: a module put in place later is not
    // noticed until the next start.
    static const LoadedInsight loaded = [] {
        LoadedInsight l;
        l.module = loadInsightModule(moduleFolders(), &l.problem);
        return l;
    }();
    return loaded;
}

} // namespace

const InsightModule* loadInsightModule(const QList<ModuleFolder>& folders, QString* problem) {
    ModuleCheck check = checkInsight(folders);
    // The cast gives null for no object as well as for one without the InsightPlugin interface, so
    // both end in the check below.
    const auto* plugin = qobject_cast<InsightPlugin*>(loadModule(check));
    const InsightModule* module = plugin != nullptr ? plugin->insight() : nullptr;
    // A reason already given is more exact and stays; this general one fills in when there is
    // none.
    if (module == nullptr && check.problem.isEmpty()) {
        check.problem =
            QStringLiteral("%1 passt nicht zu diesem Programm.").arg(kInsightModuleFile);
    }
    // Written on success too, so text left in the caller's string is replaced.
    if (problem != nullptr) {
        *problem = check.problem;
    }
    return module;
}

const InsightModule* insightModule() {
    return loadedInsight().module;
}

QString insightProblem() {
    return loadedInsight().problem;
}

QString missingModulesNotice() {
    QStringList lines;
    const ModuleCheck sound = soundModuleCheck();
    if (!sound.problem.isEmpty()) {
        lines << sound.problem + QStringLiteral(" Als Ton erklingt deshalb nur der Signalton "
                                                "des Systems.");
    }
    // Checks afresh instead of asking insightModule(), which would load the plugin.
    const ModuleCheck insight = checkInsight(moduleFolders());
    if (!insight.problem.isEmpty()) {
        lines << insight.problem + QStringLiteral(" „Auswertung“ und „Kosten berechnen“ lassen "
                                                  "sich deshalb nicht öffnen.");
    }
    if (lines.isEmpty()) {
        return {};
    }
    lines.prepend(QStringLiteral("Nicht alle Teile von Varnoli sind verfügbar."));
    lines << QStringLiteral("Alles andere funktioniert wie gewohnt.");
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace varnoli

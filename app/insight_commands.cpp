/*
 * Opens the two windows of the insight module and supplies them with program data. Both ways in
 * fetch the module first and give up if there is none, after the user has been told. What the
 * windows ask for later goes through callbacks that read the state, the alarms and the help at the
 * time of the call, so this object must outlive the windows.
 */
#include "app/insight_commands.h"

#include "app/call_session.h"
#include "app/cost_alarms.h"
#include "app/window_services.h"
#include "dialogs/insight_module.h"
#include "platform/help.h"
#include "platform/help_window.h" // completes the type that help.h keeps a QPointer to
#include "platform/services.h"
#include "store/app_state.h"
#include "store/data_files.h"

#include <vector>

namespace varnoli {

InsightCommands::InsightCommands(QWidget& owner, AppState& state, const CallSession& session,
                                 const MainWindowServices& services)
    : m_owner(owner), m_state(state), m_session(session), m_services(services) {}

const InsightModule* InsightCommands::module() {
    // A provider set in the services replaces the built-in loading entirely; insightProblem() is
    // therefore asked only when insightModule() was the one that failed.
    const InsightModule* module = m_services.insight ? m_services.insight() : insightModule();
    if (module == nullptr) {
        const QString why = m_services.insight
                                ? QStringLiteral("%1 fehlt.").arg(QLatin1String(kInsightModuleFile))
                                : insightProblem();
        m_services.messages->warning(
            &m_owner, QStringLiteral("Die Auswertung und die Kostenberechnung können nicht "
                                     "geöffnet werden: %1")
                          .arg(why));
    }
    return module;
}

InsightSources InsightCommands::sources() {
    InsightSources sources;
    // Builds a new list at each call, limited to the tariffs in use, so edits made while a window
    // is open are seen at its next request.
    sources.ownTariffs = [this] {
        std::vector<OwnTariff> tariffs;
        for (int i = 0; i < m_state.tariffsInUse(); ++i) {
            tariffs.push_back(withUtf8Name(m_state.ownTariffs.at(static_cast<std::size_t>(i))));
        }
        return tariffs;
    };
    sources.costLimits = [this] { return m_alarms != nullptr ? m_alarms->limits() : CostLimits{}; };
    sources.now = m_services.clock;
    // nullopt stands for costs not known, either without alarms or while the log's costs are still
    // missing, and keeps that apart from a known sum of zero.
    sources.periodLogged = [this](const DateTime& date) -> std::optional<Money> {
        if (m_alarms == nullptr || !m_alarms->periodCostsKnown()) {
            return std::nullopt;
        }
        return m_alarms->periodLogged(date);
    };
    return sources;
}

void InsightCommands::openStatistics() {
    if (const InsightModule* insight = module()) {
        insight->openStatistics(
            &m_owner, [this] { return m_state.callLog.logPath(); },
            [this](int panel) {
                if (m_help != nullptr) {
                    m_help->showHelpPanel(panel);
                }
            },
            m_services.messages.get(), InsightContext{&m_state.profile}, sources());
    }
}

void InsightCommands::openCostCalculator(bool holidayTicked) {
    const InsightModule* insight = module();
    if (insight == nullptr) {
        return;
    }
    InsightSources from = sources();
    // Fetched before the sources are moved away in the call below; the calculator gets this list
    // to start with.
    std::vector<OwnTariff> tariffs = from.ownTariffs();
    const CountryChoice& chosen = m_session.country();
    // A cancelled country choice leaves the old index behind, so the flag decides: index 7 with
    // the flag set gives 7, without it -1.
    const int country = chosen.countryChosen ? static_cast<int>(chosen.countryIndex) : -1;
    insight->openCostCalculator(
        &m_owner,
        [this](int panel) {
            if (m_help != nullptr) {
                m_help->showHelpPanel(panel);
            }
        },
        std::move(tariffs), m_session.chosenTariff().value_or(0), country,
        InsightContext{&m_state.profile, holidayTicked}, std::move(from));
}

} // namespace varnoli

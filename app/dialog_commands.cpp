#include "app/dialog_commands.h"

#include "app/dynamic_menus.h"
#include "app/window_services.h"
#include "dialogs/cost_limits_dialog.h"
#include "dialogs/line_meter_dialog.h"
#include "engine/call_meter.h"
#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"

#include <utility>

namespace varnoli {

DialogCommands::DialogCommands(QWidget& owner, AppState& state, const MainWindowServices& services,
                               QWidget& menu, const CallMeter& meter,
                               std::function<void(int id)> postCommand)
    : m_owner(owner), m_state(state), m_services(services), m_menu(menu), m_meter(meter),
      m_postCommand(std::move(postCommand)) {}

DialogContext DialogCommands::context() {
    DialogContext context(m_state);
    context.owner = &m_owner;
    context.mainMenu = &m_menu;
    context.messages = m_services.messages.get();
    context.help = m_help;
    context.postCommand = m_postCommand;
    context.meterText = [this](DisplayField field) {
        switch (field) {
        case DisplayField::Duration:
            return QString::fromStdString(m_meter.durationText());
        case DisplayField::Costs:
            return QString::fromStdString(m_meter.costsText());
        case DisplayField::Units:
            return QString::fromStdString(m_meter.unitsText());
        case DisplayField::Seconds:
            break;
        }
        return QString::fromStdString(m_meter.secondsText());
    };
    return context;
}

void DialogCommands::run(int command) {
    switch (command) {
    case ids::cmd::DisplayOptions:
        // The profile's values win over a "-klein" of this run.
        m_state.profile.readDisplayOptions(m_state.settings);
        if (runDialog(command)) {
            m_state.saveDisplayOptions();
        }
        break;
    case ids::cmd::EditAddresses:
        // "OK" writes the count, then "adressen.dat"; leaving it otherwise reads both back.
        if (runDialog(command)) {
            m_state.saveAddressBook();
        } else {
            m_state.reloadAddressBook();
        }
        rebuildAddressItems(&m_menu, m_state);
        break;
    case ids::cmd::EditTariffs:
        // "Ok" writes "tarife.dat", then the count.
        if (runDialog(command)) {
            m_state.saveOwnTariffList();
            rebuildTariffItems(&m_menu, m_state);
        }
        break;
    case ids::cmd::Tone:
        runDialog(command);
        // Written however the dialog was left.
        setItemChecked(&m_menu, ids::cmd::Tone, m_state.settings.toneEnabled);
        m_state.saveTone();
        break;
    default:
        runDialog(command);
        break;
    }
}

bool DialogCommands::runCostLimits() {
    DialogContext context = this->context();
    std::optional<CostLimits> limits;
    if (m_services.runDialog) {
        m_services.runDialog(ids::cmd::CostLimits, context);
        if (context.accepted) {
            limits = m_state.settings.costLimits;
        }
    } else {
        limits = runCostLimitsDialog(context);
    }
    if (!limits) {
        return false;
    }
    m_state.settings.costLimits = *limits;
    m_state.saveCostLimits();
    return true;
}

bool DialogCommands::runLineMeter(std::function<QString()> status) {
    DialogContext context = this->context();
    std::optional<LineSettings> line;
    if (m_services.runDialog) {
        m_services.runDialog(ids::cmd::LineMeter, context);
        if (context.accepted) {
            line = m_state.settings.line;
        }
    } else {
        line = runLineMeterDialog(context, std::move(status));
    }
    if (!line) {
        return false;
    }
    m_state.settings.line = *line;
    m_state.profile.writeLineSettings(*line);
    return true;
}

bool DialogCommands::runDialog(int command) {
    DialogContext context = this->context();
    if (m_services.runDialog) {
        m_services.runDialog(command, context);
        return context.accepted;
    }
    switch (command) {
    case ids::cmd::Info:
        runInfoDialog(context);
        break;
    case ids::cmd::Country:
        runCountryDialog(context);
        break;
    case ids::cmd::DisplayOptions:
        runDisplayOptionsDialog(context);
        break;
    case ids::cmd::Tone:
        runToneDialog(context);
        break;
    case ids::cmd::EditTariffs:
        runOwnTariffsDialog(context);
        break;
    case ids::cmd::EditAddresses:
        runAddressBookDialog(context);
        break;
    default:
        break;
    }
    return context.accepted;
}

} // namespace varnoli

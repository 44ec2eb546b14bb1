/*
 * Runs the modal dialogs behind the menu commands and carries their results back. Each run copies
 * the present values out of the state or the session, hands them to a dialog runner with a fresh
 * context, and gets back an optional that is empty when nothing was accepted. Results meant for
 * the state are stored there before saving or rebuilding a menu, because those steps read the
 * state and not the dialog's result. Cost limits and line settings go to the profile only, so the
 * caller has to put the returned values in force.
 */
#include "app/dialog_commands.h"

#include "app/call_session.h"
#include "app/dynamic_menus.h"
#include "app/window_services.h"
#include "engine/call_meter.h"
#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"

#include <utility>

namespace varnoli {

DialogCommands::DialogCommands(QWidget& owner, AppState& state, const MainWindowServices& services,
                               QWidget& menu, CallSession& session,
                               std::function<void(int id)> postCommand)
    : m_owner(owner), m_state(state), m_services(services), m_menu(menu), m_session(session),
      m_postCommand(std::move(postCommand)) {}

// The callbacks hold this object, so the context must not be used after it is gone. meterText asks
// the session's meter anew at each call, so an open dialog can follow a running call, while the
// help pointer stays as it was when the context was built.
DialogContext DialogCommands::context() {
    DialogContext context;
    context.owner = &m_owner;
    context.messages = m_services.messages.get();
    context.help = m_help;
    context.postCommand = m_postCommand;
    context.meterText = [this](DisplayField field) {
        const CallMeter& meter = m_session.meter();
        switch (field) {
        case DisplayField::Duration:
            return QString::fromStdString(meter.durationText());
        case DisplayField::Costs:
            return QString::fromStdString(meter.costsText());
        case DisplayField::Units:
            return QString::fromStdString(meter.unitsText());
        // Shares the return after the switch, which also gives a value outside the listed cases a
        // defined result.
        case DisplayField::Seconds:
            break;
        }
        return QString::fromStdString(meter.secondsText());
    };
    return context;
}

ToneChoice toneOf(const Settings& settings) {
    return ToneChoice{settings.toneSeconds, settings.toneEnabled};
}

// Filled by position: the order must match the members of DisplayOptions, or two neighbouring
// flags could change places unnoticed.
DisplayOptions displayOptionsOf(const Settings& settings) {
    return DisplayOptions{settings.leftField, settings.rightField, settings.minimizeDuringCall,
                          settings.stopOnRestore, settings.alwaysOnTop};
}

// Copies just the dialog's five fields, so other settings, such as the tone and the record counts,
// keep their values.
void applyDisplayOptions(Settings& settings, const DisplayOptions& options) {
    settings.leftField = options.leftField;
    settings.rightField = options.rightField;
    settings.minimizeDuringCall = options.minimizeDuringCall;
    settings.stopOnRestore = options.stopOnRestore;
    settings.alwaysOnTop = options.alwaysOnTop;
}

// The count in use travels with the records, since it is kept apart from the container and tells
// which of them count.
OwnTariffList ownTariffListOf(const AppState& state) {
    return OwnTariffList{state.ownTariffs, state.tariffsInUse()};
}

AddressBook addressBookOf(const AppState& state) {
    return AddressBook{state.addresses, state.addressesInUse()};
}

void DialogCommands::run(int command) {
    const DialogRunners& dialogs = m_services.dialogs;
    // this-> is needed because the local variable hides the method of the same name.
    const DialogContext context = this->context();
    switch (command) {
    case ids::cmd::Info:
        dialogs.info(context);
        break;
    case ids::cmd::Country: {
        // "Abbruch" leaves no country chosen; the last one's values stay.
        const std::optional<CountryChoice> chosen = dialogs.country(context);
        // Cancelling works on a copy of the session's country with the flag cleared. If index 7
        // was chosen before, it stays 7 while countryChosen turns false, so readers must test the
        // flag before they use the index.
        CountryChoice country = chosen ? *chosen : m_session.country();
        if (!chosen) {
            country.countryChosen = false;
        }
        m_session.setCountry(country);
        if (isItemChecked(&m_menu, ids::cmd::Country) != country.countryChosen) {
            setItemChecked(&m_menu, ids::cmd::Country, country.countryChosen);
        }
        break;
    }
    case ids::cmd::DisplayOptions: {
        // The profile's values win over a "-klein" of this run.
        Settings stored = m_state.settings;
        m_state.profile.readDisplayOptions(stored);
        // Without a result the copy is dropped, and this run's own options stay in force.
        if (const std::optional<DisplayOptions> options =
                dialogs.displayOptions(context, displayOptionsOf(stored))) {
            applyDisplayOptions(m_state.settings, *options);
            m_state.saveDisplayOptions();
        }
        break;
    }
    case ids::cmd::EditAddresses: {
        // "OK" writes the count, then "adressen.dat"; leaving it otherwise changes nothing.
        if (const std::optional<AddressBook> edited =
                dialogs.addressBook(context, addressBookOf(m_state))) {
            m_state.addresses = edited->entries;
            m_state.settings.addressCount = static_cast<std::int16_t>(edited->count);
            m_state.saveAddressBook();
            // Has to come after the new entries and count are in the state, from which the items
            // are filled.
            rebuildAddressItems(&m_menu, m_state);
        }
        break;
    }
    case ids::cmd::EditTariffs: {
        // "Ok" writes "tarife.dat", then the count.
        if (const std::optional<OwnTariffList> edited =
                dialogs.ownTariffs(context, ownTariffListOf(m_state))) {
            m_state.ownTariffs = edited->tariffs;
            m_state.settings.tariffCount = static_cast<std::int16_t>(edited->count);
            m_state.ownTariffsEdited = true;
            m_state.saveOwnTariffList();
            rebuildTariffItems(&m_menu, m_state);
        }
        break;
    }
    case ids::cmd::Tone: {
        Settings& settings = m_state.settings;
        if (const std::optional<ToneChoice> tone = dialogs.tone(context, toneOf(settings))) {
            settings.toneSeconds = tone->seconds;
            settings.toneEnabled = tone->enabled;
        }
        // Written however the dialog was left.
        setItemChecked(&m_menu, ids::cmd::Tone, settings.toneEnabled);
        m_state.saveTone();
        break;
    }
    default:
        break;
    }
}

// nullopt means that nothing was written and the present limits go on.
std::optional<CostLimits> DialogCommands::runCostLimits(const CostLimits& current) {
    const std::optional<CostLimits> limits = m_services.dialogs.costLimits(context(), current);
    if (limits) {
        // Its five values in one write.
        m_state.profile.writeCostLimits(*limits);
    }
    return limits;
}

std::optional<LineSettings> DialogCommands::runLineMeter(const LineSettings& current,
                                                         std::function<QString()> status) {
    const std::optional<LineSettings> line =
        m_services.dialogs.lineMeter(context(), current, std::move(status));
    if (line) {
        m_state.profile.writeLineSettings(*line);
    }
    return line;
}

// Takes the options from the running state, including an override for this run, whereas the
// DisplayOptions command starts from the profile's.
CompactValues DialogCommands::compactValues() const {
    return CompactValues{displayOptionsOf(m_state.settings),
                         m_state.profile.restoreWindowCorner(ids::compact::Dialog)};
}

} // namespace varnoli

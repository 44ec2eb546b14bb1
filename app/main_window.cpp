#include "app/main_window.h"

#include "app/call_recovery.h"
#include "app/call_session.h"
#include "app/cost_alarms.h"
#include "app/dialog_commands.h"
#include "app/dynamic_menus.h"
#include "app/insight_commands.h"
#include "app/line_calls.h"
#include "app/log_commands.h"
#include "app/meter_view.h"
#include "app/window_placement.h"
#include "app/write_failure_messages.h"
#include "engine/call_meter.h"
#include "engine/tariff.h"
#include "platform/first_paint.h"
#include "platform/help.h"
#include "platform/help_window.h" // completes the type that help.h keeps a QPointer to
#include "platform/menus.h"
#include "platform/services.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_journal.h"
#include "store/data_files.h"
#include "store/places.h"

#include <QCloseEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QShortcut>

namespace varnoli {

MainWindow::MainWindow(AppState& state, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), m_state(state),
      m_services(completeServices(std::move(services), *this, m_ending)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Varnoli"));

    const std::optional<DialogTemplate> tmpl = loadDialogTemplate(ids::main::Dialog);
    setUpDialog(tmpl.value_or(DialogTemplate{}));

    setUpMenuBar();

    // No sizing border, no maximising: the frame keeps the size of its contents.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ensurePolished();
    adjustSize(); // the template's place counts from the bottom edge, so the height must be known
    m_placement = std::make_unique<WindowPlacement>(*this);
    if (tmpl) {
        m_placement->placeAtTemplate(*tmpl);
    }

    MessageBoxes& boxes = *m_services.messages;
    m_view =
        std::make_unique<MeterView>(*this, *m_dialog, boxes, *m_placement, m_ending, m_compact);
    m_session =
        std::make_unique<CallSession>(m_state, *m_view, m_services.clock, *m_services.beeper,
                                      *m_services.secondTicker, *m_services.unitTimer);
    m_log = std::make_unique<LogCommands>(m_state, *m_session, m_services, this, m_mainMenu);
    m_end = std::make_unique<ProgramEnd>(*this, m_state, *m_session, *m_placement, boxes, m_ending,
                                         m_services.quitLoop);
    m_insight = std::make_unique<InsightCommands>(*this, m_state, *m_session, m_services);
    m_dialogs = std::make_unique<DialogCommands>(*this, m_state, m_services, *m_mainMenu,
                                                 *m_session, [this](int id) { postCommand(id); });
    m_alarms = std::make_unique<CostAlarms>(m_state.callLog, m_state.profile.readCostLimits(),
                                            *m_services.beeper, *m_services.notifier, this);
    m_session->setWatcher(m_alarms.get());
    m_insight->setCostAlarms(m_alarms.get());

    // The creation step.
    QMetaObject::invokeMethod(this, &MainWindow::postInit, Qt::QueuedConnection);
    m_view->setButtonEnabled(ids::main::Stop, false);
    selectZoneButton(ids::main::City);
    m_session->meter().initialize();

    m_compact = createCompactWindow(
        m_dialogs->context(), [this] { return m_dialogs->compactValues(); },
        [this](const WindowCorner& corner) {
            m_state.profile.saveWindowCorner(ids::compact::Dialog, corner);
        });

    m_writeFailures = std::make_unique<WriteFailureMessages>(boxes, this);
    m_state.setWriteFailureSink(m_writeFailures.get());

    m_line = std::make_unique<LineCalls>(*this, m_state, m_state.profile.readLineSettings(),
                                         *m_services.notifier);
    connect(m_session.get(), &CallSession::remoteStopArmChanged, this, [this](bool armed) {
        if (!armed) {
            m_line->callStopped();
            m_infoTyped = false;
        }
    });
    if (auto* info = m_dialog->control<QLineEdit>(ids::main::Info)) {
        connect(info, &QLineEdit::textEdited, this, [this] { m_infoTyped = true; });
    }
}

void MainWindow::setUpDialog(const DialogTemplate& tmpl) {
    m_dialog = new TemplateWidget(tmpl, this);
    setCentralWidget(m_dialog);
    m_dialog->installEventFilter(this);
    // The value fields are part of the window's surface: a right click there opens the popup
    // menu too, not an edit menu. The info field keeps its edit menu.
    for (auto* field : m_dialog->findChildren<QLineEdit*>()) {
        if (field->isReadOnly()) {
            field->setContextMenuPolicy(Qt::NoContextMenu);
            field->installEventFilter(this);
        }
    }
    connect(m_dialog, &TemplateWidget::command, this, &MainWindow::command);
    // "-" by keyboard too: a tab stop right after the info field above it, pressed by Enter
    // or Space (its menu item "Kleines Fenster" and Ctrl+- do the same).
    if (auto* compact = m_dialog->control<QPushButton>(ids::main::Compact)) {
        compact->setFocusPolicy(Qt::StrongFocus);
        compact->setAutoDefault(true);
        if (QWidget* info = m_dialog->control(ids::main::Info)) {
            QWidget::setTabOrder(info, compact);
        }
    }
}

void MainWindow::setUpMenuBar() {
    if (const std::optional<MenuTemplate> menu = loadMenuTemplate(ids::menu::Bar)) {
        m_mainMenu = buildMenuBar(*menu, this);
    } else {
        m_mainMenu = new QMenuBar(this);
    }
    setMenuBar(m_mainMenu);
    connect(m_mainMenu, &QMenuBar::triggered, this,
            [this](QAction* action) { command(commandId(action)); });

    // F1 on a highlighted menu item shows its panel; elsewhere in the window the extended
    // help. The help system is looked up each time: it is set up after the window.
    m_menuHighlight = new MenuHighlight(m_mainMenu, this);
    connect(m_menuHighlight, &MenuHighlight::helpRequested, this, &MainWindow::showMenuHelp);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] {
        if (m_help != nullptr) {
            m_help->showHelpPanel(extendedHelpPanel);
        }
    });
}

MainWindow::~MainWindow() {
    if (m_state.writeFailureSink() == m_writeFailures.get()) {
        m_state.setWriteFailureSink(nullptr);
    }
}

void MainWindow::setHelp(HelpSystem* help) {
    m_help = help;
    m_insight->setHelp(help);
    m_dialogs->setHelp(help);
    if (m_compact != nullptr) {
        m_compact->setHelp(help);
    }
}

CallMeter& MainWindow::meter() {
    return m_session->meter();
}

const CallMeter& MainWindow::meter() const {
    return m_session->meter();
}

bool MainWindow::callRunning() const {
    return m_session->callRunning();
}

bool MainWindow::remoteStopArmed() const {
    return m_session->remoteStopArmed();
}

bool MainWindow::endedInOrder() const {
    return m_end->endedInOrder();
}

bool MainWindow::ending() const {
    return m_end->ending() || m_end->endedInOrder();
}

void MainWindow::postInit() {
    if (m_postInitDone) {
        return;
    }
    m_postInitDone = true;

    // Until the calls that a kill or a power cut left in a journal are in their log and the
    // user is told, a posted start waits, also through the loops of boxes opened meanwhile.
    m_inPostInit = true;
    // The profile is read after the window is made, before this step runs.
    m_alarms->takeStoredLimits(m_state.profile.readCostLimits());
    // Their recovery writes and syncs, and its box would hold up the first sight of the
    // window: it runs once the window is painted. With none left it only clears what killed
    // writes left, here, before anything can write.
    const bool leftCalls = !findJournals(programDirectory()).isEmpty();
    const QString told = leftCalls ? QString() : recoverLeftCallsNow();

    if (m_placement->restore(m_state.profile)) {
        show();
        activateWindow();
    }
    fillTariffItems(m_mainMenu, m_state);
    fillAddressItems(m_mainMenu, m_state);
    if (m_state.settings.logEnabled) {
        setItemChecked(m_mainMenu, ids::cmd::LogSwitch, true);
    }
    if (m_state.settings.toneEnabled) {
        setItemChecked(m_mainMenu, ids::cmd::Tone, true);
    }
    // A long log takes tens of milliseconds to add up; the window shows first.
    m_state.callLog.readLogTotalsOnNeed();
    show();
    afterFirstPaint(this, [this, leftCalls] {
        // An end that came first leaves the journals to the next start.
        const bool recoverNow = leftCalls && !ending();
        const QString toldLater = recoverNow ? recoverLeftCallsNow() : QString();
        // Counted with what the recovery added.
        m_state.callLog.countTotalsInBackground();
        m_session->logChanged();
        if (recoverNow) {
            completeStartUp(toldLater);
        }
    });
    if (!leftCalls) {
        completeStartUp(told);
    }
}

QString MainWindow::recoverLeftCallsNow() {
    return recoveryMessage(recoverLeftCalls(
        programDirectory(), m_state.callLog.logFileName(),
        [this](const QString& fullPath) { return m_view->askCreateLog(fullPath); },
        m_writeFailures.get()));
}

void MainWindow::completeStartUp(const QString& told) {
    if (!told.isEmpty()) {
        m_services.messages->information(this, told);
    }
    m_inPostInit = false;
    m_line->apply(m_state.profile.readLineSettings());
    if (m_startDeferred) {
        m_startDeferred = false;
        command(ids::cmd::Start);
    }
    emit startUpDone();
}

void MainWindow::postCommand(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { command(id); }, Qt::QueuedConnection);
}

void MainWindow::command(int id) {
    if (id >= ids::cmd::FirstTariff && id <= ids::cmd::LastTariffMark) {
        chooseTariff(id);
        return;
    }
    if (id >= ids::cmd::FirstAddress && id < ids::cmd::FirstAddress + kAddressCapacity) {
        chooseAddress(id);
        return;
    }
    switch (id) {
    case ids::cmd::Quit:
        m_end->quit();
        break;
    case ids::cmd::ViewLog:
        m_log->view();
        break;
    case ids::cmd::DeleteLog:
        m_log->remove();
        break;
    case ids::cmd::LogSwitch:
        m_log->toggle();
        break;
    case ids::cmd::Info:
    case ids::cmd::Country:
    case ids::cmd::DisplayOptions:
    case ids::cmd::Tone:
    case ids::cmd::EditTariffs:
    case ids::cmd::EditAddresses:
        m_dialogs->run(id);
        break;
    case ids::cmd::HelpIndex:
    case ids::cmd::ExtendedHelp:
    case ids::cmd::HelpForHelp:
        helpCommand(id);
        break;
    case ids::cmd::ChooseLog:
        m_log->choose();
        break;
    case ids::cmd::CostLimits:
        if (const std::optional<CostLimits> limits = m_dialogs->runCostLimits(m_alarms->limits())) {
            m_alarms->setLimits(*limits);
        }
        break;
    case ids::cmd::LineMeter:
        if (const std::optional<LineSettings> line =
                m_dialogs->runLineMeter(m_line->settings(), [this] { return m_line->status(); })) {
            m_line->apply(*line);
        }
        break;
    case ids::cmd::Statistics:
        m_insight->openStatistics();
        break;
    case ids::cmd::CostCalculator:
        m_insight->openCostCalculator(m_view->isHolidayBoxTicked());
        break;
    case ids::cmd::Start:
        if (m_inPostInit) {
            m_startDeferred = true;
        } else if (!m_end->ending()) {
            m_session->start();
        }
        break;
    case ids::cmd::Stop:
        m_session->stop();
        break;
    case ids::cmd::Compact:
    case ids::cmd::CompactWindow:
        m_view->openCompactWindow();
        break;
    default:
        break;
    }
}

void MainWindow::helpCommand(int id) {
    if (m_help == nullptr) {
        return;
    }
    if (id == ids::cmd::HelpIndex) {
        m_help->showHelpIndex();
    } else if (id == ids::cmd::ExtendedHelp) {
        m_help->showHelpPanel(extendedHelpPanel);
    } else {
        m_help->showHelpForHelp();
    }
}

void MainWindow::secondTick() {
    m_session->secondTick();
}

void MainWindow::unitEnd() {
    m_session->unitEnd();
}

bool MainWindow::startSecondTicker() {
    return m_session->startSecondTicker();
}

void MainWindow::stopSecondTicker() {
    m_session->stopSecondTicker();
}

void MainWindow::setInfoText(const QString& text) {
    m_session->meter().setInfoText(text.toStdString());
    setInfoField(text);
}

void MainWindow::setInfoField(const QString& text) {
    m_view->setInfoField(text);
}

void MainWindow::tickHolidayBox() {
    m_view->tickHolidayBox();
}

void MainWindow::selectZone(TariffZone zone) {
    selectZoneButton(kCallKindButtons[static_cast<int>(zone)]);
}

void MainWindow::selectZoneButton(int id) {
    m_view->selectZoneButton(id);
}

void MainWindow::applyAddress(int index) {
    if (index < 0 || index >= kAddressCapacity) {
        return;
    }
    m_infoTyped = true;
    const AddressEntry& entry = m_state.addresses.at(static_cast<std::size_t>(index));
    setInfoField(recordText(entry.name) + QLatin1Char(' ') + recordText(entry.number));
    // -1 (no zone) and any other value leave the buttons as they are.
    if (entry.zone >= 0 && entry.zone <= 3) {
        selectZone(static_cast<TariffZone>(entry.zone));
    }
}

QString MainWindow::startFromOutside(const OutsideStart& start) {
    if (callRunning()) {
        return QStringLiteral("Es wird schon ein Gespräch gemessen.");
    }
    if (m_end->ending()) {
        return QStringLiteral("Varnoli wird gerade beendet.");
    }
    switch (start.kind) {
    case CallKind::City:
    case CallKind::Region50:
    case CallKind::Region200:
    case CallKind::Fern:
        selectZone(static_cast<TariffZone>(start.kind));
        break;
    case CallKind::Abroad: {
        if (start.country < 0 || start.country >= kCountryCount) {
            return QStringLiteral("Es wurde kein Land ausgewählt!");
        }
        const auto k = static_cast<std::size_t>(start.country);
        CountryChoice country;
        country.countryIndex = static_cast<std::uint16_t>(k);
        country.countryName = std::string(countryTable[k].name);
        country.countryZone = countryTable[k].zone;
        country.countryChosen = true;
        m_session->setCountry(country);
        setItemChecked(m_mainMenu, ids::cmd::Country, true);
        selectZoneButton(ids::main::Abroad);
        break;
    }
    case CallKind::Own:
        if (start.ownTariff < 0 || start.ownTariff >= m_state.tariffsInUse()) {
            return QStringLiteral("Es wurde kein Tarif ausgewählt!");
        }
        chooseTariff(ids::cmd::FirstTariff + start.ownTariff);
        selectZoneButton(ids::main::Own);
        break;
    }
    if (start.info && !m_infoTyped) {
        setInfoText(*start.info);
    }
    command(ids::cmd::Start);
    return callRunning() ? QString()
                         : QStringLiteral("Das Gespräch konnte nicht gestartet werden.");
}

QString MainWindow::startFromRemote(const QStringList& args) {
    const auto start = outsideStartOf(args, m_state, m_line->settings());
    if (const auto* refusal = std::get_if<QString>(&start)) {
        return *refusal;
    }
    return startFromOutside(std::get<OutsideStart>(start));
}

void MainWindow::chooseTariff(int id) {
    const int k = id - ids::cmd::FirstTariff;
    // Only an item that exists can be chosen; a stray command must not arm an empty tariff.
    if (k >= m_state.tariffsInUse()) {
        return;
    }
    m_session->chooseTariff(static_cast<std::int16_t>(k));
    markTariffItem(m_mainMenu, id);
}

void MainWindow::chooseAddress(int id) {
    const int k = id - ids::cmd::FirstAddress;
    if (k >= m_state.addressesInUse()) {
        return;
    }
    markAddressItem(m_mainMenu, id);
    applyAddress(k);
}

void MainWindow::showMenuHelp(int itemId) {
    if (m_help == nullptr) {
        return;
    }
    // Items without a row of their own (the dynamic ones, "Logdatei auswählen") get the
    // window's extended help.
    m_help->showHelpPanel(helpPanelForMenuItem(itemId).value_or(extendedHelpPanel));
}

void MainWindow::showPopupMenu(const QPoint& globalPos) {
    if (m_popupMenu) {
        m_popupMenu->deleteLater();
    }
    // Read once; each click still gets a menu of its own.
    static const std::optional<MenuTemplate> tmpl = loadMenuTemplate(ids::menu::Popup);
    if (!tmpl) {
        return;
    }
    QMenu* menu = buildPopupMenu(*tmpl, this);
    fillTariffItems(menu, m_state);
    fillAddressItems(menu, m_state);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { command(commandId(action)); });
    // Released once closed; a chosen item's command has run by the time the deletion does.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    m_menuHighlight->track(menu);
    m_popupMenu = menu;
    menu->popup(globalPos);
}

void MainWindow::endFromOutside() {
    m_end->end();
}

void MainWindow::endFromRemote() {
    m_end->end();
}

void MainWindow::endWaiting() {
    m_end->endWaiting();
}

void MainWindow::warn(const QString& text) {
    m_services.messages->warning(this, text);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    m_placement->moved();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window never closes by itself; "Beenden" decides.
    event->ignore();
    postCommand(ids::cmd::Quit);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto* field = qobject_cast<QLineEdit*>(watched);
    const bool surface = watched == m_dialog || (field != nullptr && field->isReadOnly());
    if (surface && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            showPopupMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace varnoli

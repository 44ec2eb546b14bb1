#include "app/main_window.h"

#include "app/call_recovery.h"
#include "app/dynamic_menus.h"
#include "app/log_commands.h"
#include "app/main_window_host.h"
#include "app/running_call_journal.h"
#include "app/write_failure_messages.h"
#include "dialogs/insight_module.h"
#include "engine/call_meter.h"
#include "engine/meter_host.h"
#include "platform/first_paint.h"
#include "platform/help.h"
#include "platform/help_window.h" // completes the type that help.h keeps a QPointer to
#include "platform/menus.h"
#include "platform/services.h"
#include "platform/template_window.h"
#include "platform/timers.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/places.h"
#include "store/profile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QRadioButton>
#include <QShortcut>
#include <cstdio>

namespace varnoli {

namespace {

constexpr int kInfoFieldMaxChars = 100;

// While the program ends from outside nobody can answer a box: it is not shown, and a
// question counts as not answered.
class EndingAwareBoxes : public MessageBoxes {
public:
    EndingAwareBoxes(std::shared_ptr<MessageBoxes> boxes, const bool& ending)
        : m_boxes(std::move(boxes)), m_ending(ending) {}
    void information(QWidget* owner, const QString& text) override {
        if (!m_ending) {
            m_boxes->information(owner, text);
        } else {
            tell(text);
        }
    }
    void warning(QWidget* owner, const QString& text) override {
        if (!m_ending) {
            m_boxes->warning(owner, text);
        } else {
            tell(text);
        }
    }
    bool question(QWidget* owner, const QString& text) override {
        return !m_ending && m_boxes->question(owner, text);
    }

private:
    // What a box would have said is not lost: a failed save shows up in the session's log.
    static void tell(const QString& text) {
        std::fprintf(stderr, "varnoli: %s\n", text.toLocal8Bit().constData());
    }
    std::shared_ptr<MessageBoxes> m_boxes;
    const bool& m_ending;
};

// At most `max` characters, never half a surrogate pair.
QString cutChars(const QString& text, int max) {
    if (text.size() <= max) {
        return text;
    }
    int n = max;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return text.left(n);
}

} // namespace

MainWindow::MainWindow(AppState& state, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_services(std::move(services)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Varnoli"));
    setUpServices();

    const std::optional<DialogTemplate> tmpl = loadDialogTemplate(ids::main::Dialog);
    m_dialog = new TemplateWidget(tmpl.value_or(DialogTemplate{}), this);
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

    if (const std::optional<MenuTemplate> menu = loadMenuTemplate(ids::menu::Bar)) {
        m_mainMenu = buildMenuBar(*menu, this);
    } else {
        m_mainMenu = new QMenuBar(this);
    }
    setMenuBar(m_mainMenu);
    m_log = std::make_unique<LogCommands>(m_state, m_services, this, m_mainMenu);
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

    // No sizing border, no maximising: the frame keeps the size of its contents.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ensurePolished();
    adjustSize(); // the template's place counts from the bottom edge, so the height must be known
    if (tmpl) {
        placeWindow(this, *tmpl, nullptr);
        m_placedCorner = bottomLeftOf(frameGeometry());
        m_placedFrame = frameGeometry().size();
    }

    m_host = std::make_unique<Host>(*this);
    m_meter = std::make_unique<CallMeter>(*m_host);
    m_journal = std::make_unique<RunningCallJournal>(*m_meter, m_state);

    // The creation step.
    QMetaObject::invokeMethod(this, &MainWindow::postInit, Qt::QueuedConnection);
    m_host->setButtonEnabled(ids::main::Stop, false);
    selectZoneButton(ids::main::City);
    m_meter->initialize();

    DialogContext context = dialogContext();
    m_compact = createCompactWindow(context);

    m_writeFailures = std::make_unique<WriteFailureMessages>(*m_services.messages, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setHelp(HelpSystem* help) {
    m_help = help;
    if (m_compact != nullptr) {
        m_compact->setHelp(help);
    }
}

DialogContext MainWindow::dialogContext() {
    DialogContext context(m_state);
    context.owner = this;
    context.mainMenu = m_mainMenu;
    context.messages = m_services.messages.get();
    context.help = m_help;
    context.rebuildTariffItems = [this] { rebuildTariffItems(m_mainMenu, m_state); };
    context.rebuildAddressItems = [this] { rebuildAddressItems(m_mainMenu, m_state); };
    context.postCommand = [this](int id) { postCommand(id); };
    context.meterText = [this](DisplayField field) {
        switch (field) {
        case DisplayField::Duration:
            return QString::fromStdString(m_meter->durationText());
        case DisplayField::Costs:
            return QString::fromStdString(m_meter->costsText());
        case DisplayField::Units:
            return QString::fromStdString(m_meter->unitsText());
        case DisplayField::Seconds:
            break;
        }
        return QString::fromStdString(m_meter->secondsText());
    };
    return context;
}

void MainWindow::runDialog(int command) {
    DialogContext context = dialogContext();
    if (m_services.runDialog) {
        m_services.runDialog(command, context);
        return;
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
}

void MainWindow::setUpServices() {
    if (!m_services.messages) {
        m_services.messages = std::make_shared<QtMessageBoxes>();
    }
    m_services.messages = std::make_shared<EndingAwareBoxes>(m_services.messages, m_ending);
    if (!m_services.beeper) {
        m_services.beeper = std::make_shared<ModuleBeeper>();
    }
    if (!m_services.viewer) {
        m_services.viewer = std::make_shared<DesktopViewer>();
    }
    if (!m_services.files) {
        m_services.files = std::make_shared<QtFileChooser>();
    }
    if (!m_services.removeFile) {
        m_services.removeFile = unlinkFile;
    }
    if (!m_services.quitLoop) {
        m_services.quitLoop = [] { QCoreApplication::exit(0); };
    }
    if (m_services.secondTicker == nullptr) {
        m_services.secondTicker = new SecondTicker(this);
    } else if (m_services.secondTicker->parent() == nullptr) {
        m_services.secondTicker->setParent(this);
    }
    if (m_services.unitTimer == nullptr) {
        m_services.unitTimer = new UnitTimer(this);
    } else if (m_services.unitTimer->parent() == nullptr) {
        m_services.unitTimer->setParent(this);
    }
    connect(m_services.secondTicker, &TimerSource::timeout, this, &MainWindow::secondTick);
    connect(m_services.unitTimer, &TimerSource::timeout, this, &MainWindow::unitEnd);
    // After the second's own handling, so a tick that finds a unit end due shows the second
    // first, as before.
    if (auto* unit = qobject_cast<UnitTimer*>(m_services.unitTimer)) {
        unit->followTicker(m_services.secondTicker);
    }
}

const InsightModule* MainWindow::insight() {
    const InsightModule* module = m_services.insight ? m_services.insight() : insightModule();
    if (module == nullptr) {
        m_services.messages->warning(
            this, QStringLiteral("Die Auswertung und die Kostenberechnung können nicht geöffnet "
                                 "werden: %1 fehlt oder passt nicht zu diesem Programm.")
                      .arg(QLatin1String(kInsightModuleFile)));
    }
    return module;
}

std::function<void(int panel)> MainWindow::helpPanelShower() {
    return [this](int panel) {
        if (m_help != nullptr) {
            m_help->showHelpPanel(panel);
        }
    };
}

void MainWindow::openStatistics() {
    if (const InsightModule* module = insight()) {
        module->openStatistics(
            this, [this] { return m_state.callLog.logPath(); }, helpPanelShower(),
            m_services.messages.get());
    }
}

void MainWindow::openCostCalculator() {
    const InsightModule* module = insight();
    if (module == nullptr) {
        return;
    }
    std::vector<OwnTariff> tariffs;
    for (int i = 0; i < m_state.tariffsInUse(); ++i) {
        tariffs.push_back(withUtf8Name(m_state.ownTariffs.at(static_cast<std::size_t>(i))));
    }
    const int country =
        m_state.country.countryChosen ? static_cast<int>(m_state.country.countryIndex) : -1;
    module->openCostCalculator(this, helpPanelShower(), std::move(tariffs),
                               m_state.tariffChosen ? m_state.selectedTariff : 0, country);
}

bool MainWindow::callRunning() const {
    return m_meter->callRunning();
}

void MainWindow::postInit() {
    if (m_postInitDone) {
        return;
    }
    m_postInitDone = true;

    // Calls that a kill or a power cut left in a journal go into their log before the window
    // shows; boxes opened meanwhile must not let a posted start begin a call first.
    m_inPostInit = true;
    const QStringList told = recoverCalls(
        programDirectory(), [this](const QString& fullPath) { return askCreateLog(fullPath); });

    if (const std::optional<WindowPos> pos = m_state.profile.restoreMainWindowPos()) {
        // The size stays; the saved bottom-left corner is what counts. The saved height is
        // the frame's with its decorations, which the window system may report only some
        // time after the first show: converting with it keeps the corner in place.
        const QSize frame(pos->width > 0 ? pos->width : frameGeometry().width(),
                          pos->height > 0 ? pos->height : frameGeometry().height());
        move(topLeftForBottomLeft(pos->x, pos->y, frame));
        m_placedCorner = QPoint(pos->x, pos->y);
        m_placedFrame = frame;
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
    afterFirstPaint(this, [this] { m_state.callLog.readLogTotalsIfDue(); });
    for (const QString& text : told) {
        m_services.messages->information(this, text);
    }
    m_inPostInit = false;
    if (m_startDeferred) {
        m_startDeferred = false;
        command(ids::cmd::Start);
    }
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
        quit();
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
    case ids::cmd::EditTariffs:
    case ids::cmd::EditAddresses:
        runDialog(id);
        break;
    case ids::cmd::Tone:
        runDialog(id);
        // Written however the dialog was left.
        setItemChecked(m_mainMenu, ids::cmd::Tone, m_state.settings.toneEnabled);
        m_state.saveTone();
        break;
    case ids::cmd::HelpIndex:
        if (m_help != nullptr) {
            m_help->showHelpIndex();
        }
        break;
    case ids::cmd::ExtendedHelp:
        if (m_help != nullptr) {
            m_help->showHelpPanel(extendedHelpPanel);
        }
        break;
    case ids::cmd::HelpForHelp:
        if (m_help != nullptr) {
            m_help->showHelpForHelp();
        }
        break;
    case ids::cmd::ChooseLog:
        m_log->choose();
        break;
    case ids::cmd::Statistics:
        openStatistics();
        break;
    case ids::cmd::CostCalculator:
        openCostCalculator();
        break;
    case ids::cmd::Start:
        if (m_inPostInit) {
            m_startDeferred = true;
        } else if (!m_ending && !m_meter->callRunning()) {
            // Seconds a busy event loop still owes belong to the time before the call.
            m_services.secondTicker->deliverDue();
            m_meter->startCall();
            m_journal->callStarted();
        }
        break;
    case ids::cmd::Stop: {
        // Seconds and units a busy event loop still owes belong to the call.
        if (m_meter->callRunning()) {
            m_services.secondTicker->deliverDue();
            m_services.unitTimer->deliverDue();
        }
        const bool running = m_meter->callRunning();
        m_meter->stopCall();
        // With logging on, the append has dealt with the journal.
        if (running && !m_state.settings.logEnabled) {
            m_journal->drop();
        }
        break;
    }
    case ids::cmd::Compact:
        m_host->openCompactWindow();
        break;
    default:
        break;
    }
}

void MainWindow::secondTick() {
    m_meter->secondTick();
    m_journal->secondTicked();
}

void MainWindow::unitEnd() {
    m_meter->unitEnd();
    m_journal->unitEnded();
}

std::optional<bool> MainWindow::askCreateLog(const QString& fullPath) {
    if (m_ending) {
        return std::nullopt;
    }
    return m_services.messages->question(
        this, QStringLiteral("Soll die Logdatei %1 angelegt werden?").arg(fullPath));
}

void MainWindow::appendCall(const CallRecord& record) {
    // The journal first holds exactly the entry that goes in, so that a kill during the
    // append can neither lose it nor, at the next start, add it twice.
    m_journal->write(record);
    const std::size_t waiting = m_state.callLog.pendingEntries();
    bool declined = false;
    const bool logged =
        m_state.callLog.appendCallToLog(record, [this, &declined](const QString& fullPath) {
            const std::optional<bool> answer = askCreateLog(fullPath);
            declined = answer.has_value() && !*answer;
            return answer.value_or(false);
        });
    if (logged) {
        m_journal->entryLogged();
    } else if (declined) {
        m_journal->drop();
    } else if (m_state.callLog.pendingEntries() > waiting) {
        m_journal->entryWaiting();
    } else {
        // A log not created for lack of an answer: the next start asks again.
        m_journal->entryLeft();
    }
}

bool MainWindow::startSecondTicker() {
    return m_services.secondTicker->start(1000);
}

void MainWindow::stopSecondTicker() {
    m_services.secondTicker->stop();
}

void MainWindow::setInfoText(const QString& text) {
    m_meter->setInfoText(text.toStdString());
    setInfoField(text);
}

void MainWindow::setInfoField(const QString& text) {
    if (auto* edit = m_dialog->control<QLineEdit>(ids::main::Info)) {
        edit->setText(cutChars(text, kInfoFieldMaxChars));
    }
}

void MainWindow::tickHolidayBox() {
    if (auto* box = m_dialog->control<QCheckBox>(ids::main::Holiday)) {
        box->setChecked(true);
    }
}

void MainWindow::selectZone(TariffZone zone) {
    selectZoneButton(kCallKindButtons[static_cast<int>(zone)]);
}

void MainWindow::selectZoneButton(int id) {
    if (auto* button = m_dialog->control<QRadioButton>(id)) {
        button->setChecked(true);
    }
}

void MainWindow::setRemoteStopArmed(bool armed) {
    if (m_remoteStopArmed != armed) {
        m_remoteStopArmed = armed;
        emit remoteStopArmChanged(armed);
    }
}

void MainWindow::applyAddress(int index) {
    if (index < 0 || index >= kAddressCapacity) {
        return;
    }
    const AddressEntry& entry = m_state.addresses.at(static_cast<std::size_t>(index));
    setInfoField(recordText(entry.name) + QLatin1Char(' ') + recordText(entry.number));
    // -1 (no zone) and any other value leave the buttons as they are.
    if (entry.zone >= 0 && entry.zone <= 3) {
        selectZone(static_cast<TariffZone>(entry.zone));
    }
}

void MainWindow::chooseTariff(int id) {
    const int k = id - ids::cmd::FirstTariff;
    // Only an item that exists can be chosen; a stray command must not arm an empty tariff.
    if (k >= m_state.tariffsInUse()) {
        return;
    }
    m_state.selectedTariff = static_cast<std::int16_t>(k);
    markTariffItem(m_mainMenu, id);
    m_state.tariffChosen = true;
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
    if (m_ending) {
        return;
    }
    m_ending = true;
    closeModalWindows();
    if (m_meter->callRunning()) {
        command(ids::cmd::Stop);
    }
    quit();
}

void MainWindow::endFromRemote() {
    if (m_ending) {
        return;
    }
    if (!m_meter->callRunning()) {
        m_ending = true;
    }
    quit();
}

void MainWindow::closeModalWindows() {
    // Each one closed uncovers the one it was opened from; a bound keeps a window that
    // refuses to close from holding the end up.
    for (int i = 0; i < 32; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

void MainWindow::warn(const QString& text) {
    m_services.messages->warning(this, text);
}

void MainWindow::quit() {
    if (m_meter->callRunning()) {
        m_services.messages->warning(this, QString::fromUtf8(kCallStillRunningMessage));
        return;
    }
    // Entries that could not be written get one more try; what is still left is said.
    if (m_state.callLog.writePending()) {
        m_journal->waitingLogged();
    } else {
        const QString text =
            m_journal->waitingJournals() >= m_state.callLog.pendingEntries()
                ? QStringLiteral("%1 Einträge konnten nicht in die Logdatei %2 geschrieben "
                                 "werden. Sie werden beim nächsten Start nachgetragen.")
                : QStringLiteral("%1 Einträge konnten nicht in die Logdatei %2 geschrieben "
                                 "werden und gehen verloren.");
        m_services.messages->warning(
            this, text.arg(m_state.callLog.pendingEntries())
                      .arg(QFileInfo(m_state.callLog.logPath()).absoluteFilePath()));
    }
    const QRect frame = isVisible() || !m_frameWhenHidden ? frameToKeep() : *m_frameWhenHidden;
    const QPoint corner = bottomLeftOf(frame);
    m_state.saveAtEnd(
        windowPlacementAvailable()
            ? std::optional(WindowPos{corner.x(), corner.y(), frame.width(), frame.height()})
            : std::nullopt);
    m_endedInOrder = true;
    m_services.quitLoop();
}

QRect MainWindow::frameToKeep() const {
    const QRect frame = frameGeometry();
    if (m_placedCorner && frame.height() != m_placedFrame.height()) {
        return {topLeftForBottomLeft(m_placedCorner->x(), m_placedCorner->y(), m_placedFrame),
                m_placedFrame};
    }
    return frame;
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!m_placedCorner || !isVisible()) {
        return;
    }
    const QRect frame = frameGeometry();
    if (frame.height() != m_placedFrame.height()) {
        const QPoint corner = *m_placedCorner;
        m_placedCorner.reset();
        move(topLeftForBottomLeft(corner.x(), corner.y(), frame.size()));
    }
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

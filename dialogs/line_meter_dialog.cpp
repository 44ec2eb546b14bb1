/*
 * Lets the user choose where calls are metered from and edit the settings that go with it, and
 * hands back settings that passed the checks. The dialog builds its controls, shows the running
 * source's state once a second and enables the connection fields to suit the choice. On "OK" the
 * raw texts go through a parser that needs no widgets: it returns either complete settings, which
 * the dialog keeps before it closes, or the first field refused with a hint, which leaves it open.
 * Array positions and button ids stand for enum values throughout, so their orders must agree.
 */
#include "dialogs/line_meter_dialog.h"

#include "dialogs/dialogs.h"
#include "dialogs/field_refusal.h"
#include "platform/help.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoli {

namespace {

// The enum's value is the position in both the array of edits and the array of texts, so the
// values must count up from 0 without gaps.
std::size_t indexOf(LineField field) {
    return static_cast<std::size_t>(field);
}

// The kinds a number without a known place may take: the domestic ones.
const std::array<QString, 4> kZoneNames{QStringLiteral("City"), QStringLiteral("Region <50km"),
                                        QStringLiteral("Region <200km"), QStringLiteral("Fern")};

QString statusLineOf(const QString& status) {
    return status.isEmpty() ? QStringLiteral("Zustand: aus")
                            : QStringLiteral("Zustand: %1").arg(status);
}

} // namespace

// Checks the fields in a fixed order and returns at the first one refused, so one hint is shown at
// a time. Host and port matter to the call monitor alone: with another source a bad value there is
// no refusal, and the default of LineSettings stays in its place. Own numbers and area code are
// checked for every source.
std::variant<LineSettings, LineRefusal> parseLineSettings(LineSource source, TariffZone unknown,
                                                          const LineTexts& texts) {
    // Blanks at either end, as pasting often brings them, are dropped before a text is checked and
    // stored.
    const auto text = [&](LineField f) { return texts[indexOf(f)].trimmed(); };
    LineSettings line;
    line.source = source;
    line.unknownZone = unknown;
    const QString host = text(LineField::Host);
    if (isValidHost(host)) {
        line.host = host;
    } else if (source == LineSource::CallMonitor) {
        return LineRefusal{LineField::Host,
                           QStringLiteral("Rechner: Bitte den Namen oder die Adresse des Routers "
                                          "eingeben (Buchstaben, Ziffern, „.“, „-“ und „:“).")};
    }
    // Two tests are needed: an empty text or "10a" fails the conversion, while "70000" converts
    // well but lies outside the range.
    bool number = false;
    const int port = text(LineField::Port).toInt(&number);
    if (number && isValidPort(port)) {
        line.port = port;
    } else if (source == LineSource::CallMonitor) {
        return LineRefusal{LineField::Port,
                           QStringLiteral("Port: Bitte eine ganze Zahl von 1 bis 65535 eingeben "
                                          "(der Anrufmonitor hat 1012).")};
    }
    if (!isValidOwnNumbers(text(LineField::OwnNumbers))) {
        return LineRefusal{LineField::OwnNumbers,
                           QStringLiteral("Eigene Nummern: Bitte nur Ziffern, „*“, „#“ und „+“ "
                                          "eingeben, mehrere durch Kommas getrennt, oder das Feld "
                                          "leer lassen.")};
    }
    line.ownNumbers = text(LineField::OwnNumbers);
    if (!isValidAreaCode(text(LineField::AreaCode))) {
        return LineRefusal{LineField::AreaCode,
                           QStringLiteral("Eigene Vorwahl: Bitte nur die Ziffern der Vorwahl "
                                          "eingeben (zum Beispiel 0711) oder das Feld leer "
                                          "lassen.")};
    }
    line.areaCode = text(LineField::AreaCode);
    return line;
}

// The order of the steps matters: the buttons and fields must exist before sourceChosen() first
// runs, as it reads the buttons and switches the fields. m_settings holds the running settings
// until "OK" replaces them.
LineMeterDialog::LineMeterDialog(const LineSettings& settings, std::function<QString()> status,
                                 HelpSystem* help, QWidget* owner)
    : QDialog(owner), m_settings(settings), m_status(std::move(status)), m_help(help) {
    setWindowTitle(QStringLiteral("Automatisch messen"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QButtonGroup(this);
    const std::array<QString, 3> sourceTexts{QStringLiteral("&Aus"),
                                             QStringLiteral("Anrufmonitor des &Routers"),
                                             QStringLiteral("Mo&dem (ModemManager)")};
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        m_sources[i] = new QRadioButton(sourceTexts[i], this);
        m_sources[i]->setObjectName(QStringLiteral("source%1").arg(i));
        // The id is the position in m_sources, which is also the value of LineSource; the texts
        // above must keep that order.
        group->addButton(m_sources[i], static_cast<int>(i));
        layout->addWidget(m_sources[i]);
    }
    // Checked before the group's signal is connected, so this does not call sourceChosen() yet.
    m_sources[static_cast<std::size_t>(settings.source)]->setChecked(true);

    QGridLayout* grid = makeFields(settings);
    layout->addLayout(grid);

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("status"));
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_statusLine);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setText(QStringLiteral("Der Anrufmonitor wird am Router eingeschaltet, indem man an "
                                   "einem Telefon des Routers #96*5* wählt."));
    layout->addWidget(m_hint);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    QPushButton* helpButton =
        buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
    // An auto-default button would become the default when it gets the focus; without that, "OK"
    // remains the one Enter presses.
    helpButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &LineMeterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LineMeterDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &LineMeterDialog::showHelp);
    layout->addWidget(buttons);
    // The dialog keeps to its layout's size hint: it cannot be resized by hand, and it follows
    // when the status or the hint becomes longer.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &LineMeterDialog::showHelp);
    // A change of choice gives two signals, one for the button going off and one for the button
    // going on. Acting on the second alone makes sourceChosen() run once, when the new button is
    // already checked.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) {
            sourceChosen();
        }
    });
    // Called by hand for the first choice, which was checked before the connection existed.
    sourceChosen();
    // The source's state changes while the dialog is open (a new attempt, a modem plugged in).
    m_refresh = new QTimer(this);
    connect(m_refresh, &QTimer::timeout, this, &LineMeterDialog::refreshStatus);
    // One second between readings; the timer is a child of the dialog, so it stops with it.
    m_refresh->start(1000);
    refreshStatus();
    m_sources[static_cast<std::size_t>(settings.source)]->setFocus();
}

// The connection's fields and the zone of unknown numbers, each with its label.
QGridLayout* LineMeterDialog::makeFields(const LineSettings& settings) {
    // Made without a parent: the dialog's layout takes it over in addLayout(). The widgets in it
    // belong to the dialog from the start.
    auto* grid = new QGridLayout;
    const auto addRow = [&](int row, const QString& label, LineField which, const QString& text,
                            int maxLength) {
        auto* edit = new QLineEdit(text, this);
        edit->setMaxLength(maxLength);
        edit->setObjectName(QStringLiteral("field%1").arg(static_cast<int>(which)));
        auto* caption = new QLabel(label, this);
        // The buddy makes the letter marked with "&" in the caption move the focus to the field.
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        // Other methods use the entries of m_fields without testing for null, so each LineField
        // needs a row here.
        m_fields[indexOf(which)] = edit;
    };
    addRow(0, QStringLiteral("Rec&hner:"), LineField::Host, settings.host, kMaxHostChars);
    // Five characters are enough for the largest port, 65535.
    addRow(1, QStringLiteral("&Port:"), LineField::Port, QString::number(settings.port), 5);
    addRow(2, QStringLiteral("&Eigene Nummern oder Nebenstellen (leer = alle):"),
           LineField::OwnNumbers, settings.ownNumbers, kMaxOwnNumbersChars);
    addRow(3, QStringLiteral("Eigene &Vorwahl:"), LineField::AreaCode, settings.areaCode,
           kMaxAreaCodeDigits + 1);
    m_unknown = new QComboBox(this);
    // The entries must stand in the order of TariffZone, because the position is turned back into
    // a zone in accept().
    for (const QString& name : kZoneNames) {
        m_unknown->addItem(name);
    }
    // This expects a zone that has an entry in kZoneNames, so a domestic one.
    m_unknown->setCurrentIndex(static_cast<int>(settings.unknownZone));
    auto* unknownLabel = new QLabel(QStringLiteral("&Unbekannte Nummern als:"), this);
    unknownLabel->setBuddy(m_unknown);
    grid->addWidget(unknownLabel, 4, 0, Qt::AlignRight);
    grid->addWidget(m_unknown, 4, 1);
    return grid;
}

QLineEdit* LineMeterDialog::field(LineField which) const {
    return m_fields[indexOf(which)];
}

QRadioButton* LineMeterDialog::sourceButton(LineSource source) const {
    return m_sources[static_cast<std::size_t>(source)];
}

QString LineMeterDialog::hint() const {
    return m_hint->text();
}

QString LineMeterDialog::statusText() const {
    return m_statusLine->text();
}

// Asks the status function anew each time; a missing function or an empty answer reads "Zustand:
// aus". While the router is chosen but the source is still off, the line reads "Zustand: aus (die
// neue Wahl gilt ab „OK“)".
void LineMeterDialog::refreshStatus() {
    QString line = statusLineOf(m_status ? m_status() : QString());
    // The state is the running source's; another choice is not tried before "OK".
    if (chosenSource() != m_settings.source) {
        line += QStringLiteral(" (die neue Wahl gilt ab „OK“)");
    }
    m_statusLine->setText(line);
}

// The group lets one button be checked at a time, so the first one found is the choice; Off covers
// the case that none is.
LineSource LineMeterDialog::chosenSource() const {
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i]->isChecked()) {
            return static_cast<LineSource>(i);
        }
    }
    return LineSource::Off;
}

void LineMeterDialog::sourceChosen() {
    const bool monitor = chosenSource() == LineSource::CallMonitor;
    // A disabled field keeps its text, so switching back to the call monitor brings it up again;
    // accept() still reads it.
    field(LineField::Host)->setEnabled(monitor);
    field(LineField::Port)->setEnabled(monitor);
    if (m_statusLine != nullptr) {
        refreshStatus();
    }
}

// Runs for "OK" and closes the dialog only when the parser accepts the texts. On a refusal the
// base class is not called, so the dialog stays open with the hint shown and the field selected. A
// refused host or port can take the focus, because those two are refused only for the call
// monitor, the source that enables them.
void LineMeterDialog::accept() {
    auto parsed = parseLineSettings(
        chosenSource(), static_cast<TariffZone>(m_unknown->currentIndex()), fieldTexts(m_fields));
    if (const auto* refusal = std::get_if<LineRefusal>(&parsed)) {
        showFieldRefusal(m_fields, m_hint, field(refusal->field), refusal->hint);
        return;
    }
    // Clears the descriptions left by an earlier refusal; without a bad field the hint's text is
    // not touched.
    showFieldRefusal(m_fields, m_hint, nullptr, QString());
    // The one place where the settings change after construction, so a dialog that is cancelled
    // still holds those it was given.
    m_settings = std::get<LineSettings>(parsed);
    QDialog::accept();
}

void LineMeterDialog::showHelp() {
    // Without a help system the button and the help key do nothing.
    if (m_help != nullptr) {
        m_help->showHelpPanel(kLineMeterHelpPanel);
    }
}

// Blocks until the dialog is closed, with nullopt for any end other than "OK". Events go on
// meanwhile and status is called by the timer, so whatever it refers to must last until this
// returns.
std::optional<LineSettings> runLineMeterDialog(const DialogContext& context,
                                               const LineSettings& settings,
                                               std::function<QString()> status) {
    LineMeterDialog dialog(settings, std::move(status), context.help, context.owner);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.settings();
}

} // namespace varnoli

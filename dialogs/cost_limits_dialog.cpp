/*
 * Turns the five typed texts of the cost limits into numbers and back, and runs the dialog around
 * them. costLimitsTexts fills the fields when the dialog is built; "OK" reaches accept, which
 * hands the field texts to parseCostLimits and closes only when limits come back instead of a
 * refusal. Until then m_limits holds the values passed in, so limits() is the user's entry only
 * after an accepted "OK", which runCostLimitsDialog checks through exec. Zero in the program and
 * an empty field on screen stand for each other, except for the start day, where empty becomes 1.
 */
#include "dialogs/cost_limits_dialog.h"

#include "dialogs/dialogs.h"
#include "dialogs/field_refusal.h"
#include "platform/help.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

namespace varnoli {

namespace {

// The enumerator's value is its slot in both the text array and m_fields. Each holds five entries,
// so a sixth enumerator needs both enlarged, or indexing runs past their end.
std::size_t indexOf(CostLimitsField field) {
    return static_cast<std::size_t>(field);
}

const QString kAmountHint = QStringLiteral(
    "Bitte einen Betrag von 0.01 bis 99999.99 DM eingeben (mit Punkt oder Komma) oder das Feld "
    "leer lassen.");

// Pfennig of "12", "12,5", "12.50": a point as the program writes amounts, or a comma as
// German hands type them; nullopt for anything else.
std::optional<std::int32_t> centsOf(const QString& text) {
    // Five digits before the mark keep the result at or below 99999 * 100 + 99 = 9999999, well
    // inside 32 bits. A mark needs digits on both sides, so "12," and ",5" do not match, nor does
    // "1.234,50" with its thousands point.
    static const QRegularExpression amount(QStringLiteral("^(\\d{1,5})(?:[.,](\\d{1,2}))?$"));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Padding on the right makes a single decimal count as tenths: "12,5" gives "50" and so 1250,
    // not 1205. "12" captures nothing here and becomes "00", so 1200.
    QString fraction = match.captured(2);
    while (fraction.size() < 2) {
        fraction += QLatin1Char('0');
    }
    return match.captured(1).toInt() * 100 + fraction.toInt();
}

// A whole number from min to max; nullopt for anything else.
std::optional<std::int32_t> wholeIn(const QString& text, std::int32_t min, std::int32_t max) {
    // Six digits at most, so toInt cannot overflow. Signs and decimals are refused before the
    // range is looked at; leading zeros pass, "007" being 7.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    const int value = text.toInt();
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// With a point, as every amount the program shows.
QString amountText(std::int32_t cents) {
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

// Checks the fields in the dialog's order and stops at the first refusal, so there is one hint at
// a time and half-filled limits never leave the function.
std::variant<CostLimits, CostLimitsRefusal> parseCostLimits(const CostLimitsTexts& texts) {
    CostLimits limits;
    const auto text = [&](CostLimitsField field) { return texts[indexOf(field)].trimmed(); };
    // An empty result means success here, the reverse of centsOf, where it means failure. into is
    // written only when the text is taken.
    const auto amount = [&](CostLimitsField field,
                            std::int32_t& into) -> std::optional<CostLimitsRefusal> {
        const QString t = text(field);
        if (t.isEmpty()) {
            into = 0;
            return std::nullopt;
        }
        const std::optional<std::int32_t> cents = centsOf(t);
        // Zero is refused although it has the right form: "0" and "0,00" give 0 cents, below the
        // minimum of 1. Turning a limit off takes an empty field.
        if (!cents || *cents < 1 || *cents > kMaxAlarmCents) {
            const QString what = field == CostLimitsField::Budget ? QStringLiteral("Budget: ")
                                                                  : QStringLiteral("Gespräch: ");
            return CostLimitsRefusal{field, what + kAmountHint};
        }
        into = *cents;
        return std::nullopt;
    };
    if (auto refused = amount(CostLimitsField::CallAmount, limits.callCents)) {
        return *refused;
    }
    if (const QString t = text(CostLimitsField::CallMinutes); t.isEmpty()) {
        limits.callMinutes = 0;
    } else if (const auto minutes = wholeIn(t, 1, kMaxAlarmMinutes)) {
        limits.callMinutes = *minutes;
    } else {
        return CostLimitsRefusal{CostLimitsField::CallMinutes,
                                 QStringLiteral("Minuten: Bitte eine ganze Zahl von 1 bis 1439 "
                                                "eingeben oder das Feld leer lassen.")};
    }
    if (auto refused = amount(CostLimitsField::Budget, limits.budgetCents)) {
        return *refused;
    }
    // A period has to begin on some day, so an empty text gives 1 and not the 0 that the other
    // fields get.
    if (const QString t = text(CostLimitsField::StartDay); t.isEmpty()) {
        limits.periodStartDay = 1;
    } else if (const auto day = wholeIn(t, 1, kMaxPeriodStartDay)) {
        limits.periodStartDay = *day;
    } else {
        return CostLimitsRefusal{
            CostLimitsField::StartDay,
            QStringLiteral("Beginn des Abrechnungszeitraums: Bitte einen Tag von 1 bis 28 "
                           "eingeben.")};
    }
    if (const QString t = text(CostLimitsField::WarnPercent); t.isEmpty()) {
        limits.warnPercent = 0;
    } else if (const auto percent = wholeIn(t, 1, kMaxWarnPercent)) {
        limits.warnPercent = *percent;
    } else {
        return CostLimitsRefusal{CostLimitsField::WarnPercent,
                                 QStringLiteral("Vorwarnung: Bitte eine ganze Zahl von 1 bis 99 "
                                                "eingeben oder das Feld leer lassen.")};
    }
    return limits;
}

// The inverse of parseCostLimits for values in its range: callCents 1205 shows as "12.05",
// callMinutes 0 as an empty field. Negative values show as empty too, since each test asks for
// more than 0.
CostLimitsTexts costLimitsTexts(const CostLimits& limits) {
    CostLimitsTexts texts;
    const auto number = [](std::int32_t v) { return v > 0 ? QString::number(v) : QString(); };
    texts[indexOf(CostLimitsField::CallAmount)] =
        limits.callCents > 0 ? amountText(limits.callCents) : QString();
    texts[indexOf(CostLimitsField::CallMinutes)] = number(limits.callMinutes);
    texts[indexOf(CostLimitsField::Budget)] =
        limits.budgetCents > 0 ? amountText(limits.budgetCents) : QString();
    texts[indexOf(CostLimitsField::StartDay)] = number(limits.periodStartDay);
    texts[indexOf(CostLimitsField::WarnPercent)] = number(limits.warnPercent);
    return texts;
}

CostLimitsDialog::CostLimitsDialog(const CostLimits& limits, HelpSystem* help, QWidget* owner)
    : QDialog(owner), m_limits(limits), m_help(help) {
    setWindowTitle(QStringLiteral("Kostengrenzen"));
    auto* grid = new QGridLayout;
    const CostLimitsTexts texts = costLimitsTexts(limits);
    // The row's words before and after the field make its name; the label alone ("… ab")
    // would not say what the field takes.
    const auto addRow = [&](int row, const QString& before, CostLimitsField which,
                            const QString& after, const QString& spoken) {
        auto* edit = new QLineEdit(texts[indexOf(which)], this);
        edit->setAccessibleName(spoken);
        edit->setMaxLength(12);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("99999.99")) + 16);
        edit->setObjectName(QStringLiteral("field%1").arg(static_cast<int>(which)));
        auto* label = new QLabel(before, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(after, this), row, 2);
        m_fields[indexOf(which)] = edit;
    };
    addRow(0, QStringLiteral("Gespräch: warnen ab"), CostLimitsField::CallAmount,
           QStringLiteral("DM"), QStringLiteral("Gespräch: warnen ab DM"));
    addRow(1, QStringLiteral("… ab"), CostLimitsField::CallMinutes, QStringLiteral("Minuten"),
           QStringLiteral("Gespräch: warnen ab Minuten"));
    addRow(2, QStringLiteral("Abrechnungszeitraum: Budget"), CostLimitsField::Budget,
           QStringLiteral("DM,"), QStringLiteral("Abrechnungszeitraum: Budget in DM"));
    addRow(3, QStringLiteral("beginnt am"), CostLimitsField::StartDay,
           QStringLiteral(". des Monats"),
           QStringLiteral("Abrechnungszeitraum beginnt am Tag des Monats"));
    addRow(4, QStringLiteral("vorwarnen bei"), CostLimitsField::WarnPercent, QStringLiteral("%"),
           QStringLiteral("Vorwarnen bei Prozent des Budgets"));
    grid->setColumnStretch(2, 1);

    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setText(QStringLiteral("Ein leeres Feld schaltet seine Warnung aus."));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    QPushButton* helpButton =
        buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
    // Otherwise this button would become the default while it has the focus, and Enter there would
    // open the help instead of confirming.
    helpButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CostLimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CostLimitsDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CostLimitsDialog::showHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_hint);
    layout->addWidget(buttons);
    // Ties the window to its size hint: the user cannot resize it, and it follows m_hint when a
    // refusal changes the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &CostLimitsDialog::showHelp);
    m_fields[0]->setFocus();
}

QLineEdit* CostLimitsDialog::field(CostLimitsField which) const {
    return m_fields[indexOf(which)];
}

QString CostLimitsDialog::hint() const {
    return m_hint->text();
}

void CostLimitsDialog::accept() {
    auto parsed = parseCostLimits(fieldTexts(m_fields));
    if (const auto* refusal = std::get_if<CostLimitsRefusal>(&parsed)) {
        // Returning without QDialog::accept keeps exec running and leaves m_limits as it was.
        showFieldRefusal(m_fields, m_hint, field(refusal->field), refusal->hint);
        return;
    }
    showFieldRefusal(m_fields, m_hint, nullptr, QString());
    // The refusal has already returned, so std::get cannot throw. The values are stored before
    // QDialog::accept, which ends exec and lets the caller read them.
    m_limits = std::get<CostLimits>(parsed);
    QDialog::accept();
}

void CostLimitsDialog::showHelp() {
    if (m_help != nullptr) {
        m_help->showHelpPanel(kCostLimitsHelpPanel);
    }
}

std::optional<CostLimits> runCostLimitsDialog(const DialogContext& context,
                                              const CostLimits& limits) {
    CostLimitsDialog dialog(limits, context.help, context.owner);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // limits() refers into the local dialog; the return value takes a copy before the dialog is
    // destroyed.
    return dialog.limits();
}

} // namespace varnoli

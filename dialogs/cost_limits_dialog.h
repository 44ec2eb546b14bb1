#pragma once

// "Kostengrenzen": the limits of a call and the billing period's budget. The dialog only
// checks and returns the values; the main window applies and saves them.

#include "engine/cost_alarm.h"

#include <QDialog>
#include <QString>
#include <array>
#include <optional>
#include <variant>

class QLabel;
class QLineEdit;

namespace varnoli {

class HelpSystem;
struct DialogContext;

inline constexpr int kCostLimitsHelpPanel = 112;

// The five fields as typed, in the dialog's order.
enum class CostLimitsField { CallAmount, CallMinutes, Budget, StartDay, WarnPercent };
using CostLimitsTexts = std::array<QString, 5>;

struct CostLimitsRefusal {
    CostLimitsField field;
    QString hint; // German, says what the field takes
};

// The limits the texts give, or why they are refused. An empty field is off; an empty first
// day is the 1st. Amounts take "," or "." and at most two decimals.
std::variant<CostLimits, CostLimitsRefusal> parseCostLimits(const CostLimitsTexts& texts);
// The texts that show limits: off is empty, amounts with a decimal comma.
CostLimitsTexts costLimitsTexts(const CostLimits& limits);

class CostLimitsDialog : public QDialog {
public:
    CostLimitsDialog(const CostLimits& limits, HelpSystem* help, QWidget* owner = nullptr);

    QLineEdit* field(CostLimitsField which) const;
    QString hint() const;
    // After "OK" was taken: the values entered.
    const CostLimits& limits() const { return m_limits; }

    // "OK": takes the values or, when one is refused, shows why and keeps the dialog open.
    void accept() override;

private:
    void showHelp();

    CostLimits m_limits;
    HelpSystem* m_help;
    std::array<QLineEdit*, 5> m_fields{};
    QLabel* m_hint = nullptr;
};

// Shows the dialog modally; the limits entered on "OK", nothing when it was cancelled.
std::optional<CostLimits> runCostLimitsDialog(const DialogContext& context,
                                              const CostLimits& limits);

} // namespace varnoli

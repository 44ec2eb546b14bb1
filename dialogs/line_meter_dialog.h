#pragma once

// "Automatisch messen": which line starts and stops the meter (none, the router's call
// monitor, the modem), whose calls it meters and how a number gives the call kind. The dialog
// only checks and returns the values; the main window applies and saves them.

#include "store/line_settings.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <variant>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace varnoli {

class HelpSystem;
struct DialogContext;

inline constexpr int kLineMeterHelpPanel = 113;

enum class LineField { Host, Port, OwnNumbers, AreaCode };
using LineTexts = std::array<QString, 4>;

struct LineRefusal {
    LineField field;
    QString hint; // German, says what the field takes
};

// The settings the choices and texts give, or why they are refused. Host and port are checked
// only for the call monitor.
std::variant<LineSettings, LineRefusal> parseLineSettings(LineSource source, TariffZone unknown,
                                                          const LineTexts& texts);

class LineMeterDialog : public QDialog {
public:
    // status: the chosen source's state, shown as it changes; empty: none.
    LineMeterDialog(const LineSettings& settings, std::function<QString()> status, HelpSystem* help,
                    QWidget* owner = nullptr);

    QLineEdit* field(LineField which) const;
    QRadioButton* sourceButton(LineSource source) const;
    QComboBox* unknownKind() const { return m_unknown; }
    QString hint() const;
    QString statusText() const;
    // After "OK" was taken: the values entered.
    const LineSettings& settings() const { return m_settings; }

    // "OK": takes the values or, when one is refused, shows why and keeps the dialog open.
    void accept() override;
    void refreshStatus();

private:
    QGridLayout* makeFields(const LineSettings& settings);
    void showHelp();
    LineSource chosenSource() const;
    void sourceChosen();

    LineSettings m_settings;
    std::function<QString()> m_status;
    HelpSystem* m_help;
    std::array<QLineEdit*, 4> m_fields{};
    std::array<QRadioButton*, 3> m_sources{};
    QComboBox* m_unknown = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_statusLine = nullptr;
    QTimer* m_refresh = nullptr;
};

// Shows the dialog modally; the settings entered on "OK", nothing when it was cancelled.
std::optional<LineSettings> runLineMeterDialog(const DialogContext& context,
                                               const LineSettings& settings,
                                               std::function<QString()> status);

} // namespace varnoli

#pragma once

// The secondary windows as the main window sees them. Each run* function shows its dialog
// modally, owned by context.owner, with the values it is given, and returns when it is
// dismissed: what was chosen, or nothing when it was left so that nothing changes. No dialog
// changes the program's state or writes a file; the main window applies and saves.

#include "engine/records.h"
#include "engine/tariff.h"
#include "engine/types.h"
#include "store/data_files.h"
#include "store/line_settings.h"
#include "store/profile.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace varnoli {

class HelpSystem;
class MessageBoxes;

// What the dialogs may use of the main window.
struct DialogContext {
    // The main window; the owner of every dialog and of the compact window.
    QWidget* owner = nullptr;
    MessageBoxes* messages = nullptr;
    // Not owned; nullptr or a help system whose set-up failed: the help buttons show nothing.
    HelpSystem* help = nullptr;
    // A queued command to the main window, handled like a menu command.
    std::function<void(int id)> postCommand;
    // The meter's current display text for a field ("costsText", "unitsText", ...).
    std::function<QString(DisplayField)> meterText;
};

// "Ton": the warning beep's seconds and whether it sounds.
struct ToneChoice {
    std::int16_t seconds = 0;
    bool enabled = false;
    friend bool operator==(const ToneChoice&, const ToneChoice&) = default;
};

// "Minimieren": what the compact window shows and how it behaves.
struct DisplayOptions {
    DisplayField leftField = DisplayField::Units;
    DisplayField rightField = DisplayField::Duration;
    bool minimizeDuringCall = false;
    bool stopOnRestore = false;
    bool alwaysOnTop = true;
    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

// The own tariffs; the first count are in use.
struct OwnTariffList {
    DataFiles::OwnTariffs tariffs{};
    int count = 0;
};

// The address book; the first count entries are in use.
struct AddressBook {
    DataFiles::Addresses entries{};
    int count = 0;
};

// The compact window's values for one opening; corner: where it stood last, if known.
struct CompactValues {
    DisplayOptions options;
    std::optional<WindowCorner> corner;
};

// The compact window as the meter and the "-" button see it.
class CompactWindowHooks {
public:
    virtual ~CompactWindowHooks() = default;
    virtual void open() = 0;
    // Whether the strip stands in for the main window now.
    virtual bool shown() const = 0;
    virtual void showValue(DisplayField field, const QString& text) = 0;
    virtual void raise() = 0;
    // The help its F1 shows, also once it is built.
    virtual void setHelp(HelpSystem* help) = 0;
};

void runInfoDialog(const DialogContext& context); // 3014, "Info"
// 3016, "Land auswählen": the country chosen with "OK"; nothing after "Abbruch", which
// leaves no country chosen.
std::optional<CountryChoice> runCountryDialog(const DialogContext& context);
// 3021, "Ton": the values after "OK" or "Kein Ton"; nothing after Escape.
std::optional<ToneChoice> runToneDialog(const DialogContext& context, const ToneChoice& tone);
// 1000, "Minimieren": the options after "OK".
std::optional<DisplayOptions> runDisplayOptionsDialog(const DialogContext& context,
                                                      const DisplayOptions& options);
// 1020 and 1030, "Bearbeiten": the list after "Ok".
std::optional<OwnTariffList> runOwnTariffsDialog(const DialogContext& context,
                                                 const OwnTariffList& tariffs);
// 1048, "Bearbeiten": the book after "OK".
std::optional<AddressBook> runAddressBookDialog(const DialogContext& context,
                                                const AddressBook& book);

// The modal dialogs as the main window runs them, each with the signature of its run*
// function (the cost limits' and the line's in their own headers). An empty member is the
// real dialog; tests put their own answer in place of a modal loop.
struct DialogRunners {
    std::function<void(const DialogContext&)> info;
    std::function<std::optional<CountryChoice>(const DialogContext&)> country;
    std::function<std::optional<ToneChoice>(const DialogContext&, const ToneChoice&)> tone;
    std::function<std::optional<DisplayOptions>(const DialogContext&, const DisplayOptions&)>
        displayOptions;
    std::function<std::optional<OwnTariffList>(const DialogContext&, const OwnTariffList&)>
        ownTariffs;
    std::function<std::optional<AddressBook>(const DialogContext&, const AddressBook&)> addressBook;
    std::function<std::optional<CostLimits>(const DialogContext&, const CostLimits&)> costLimits;
    std::function<std::optional<LineSettings>(const DialogContext&, const LineSettings&,
                                              std::function<QString()> status)>
        lineMeter;
};

// runners with every empty member set to the real dialog.
DialogRunners completeDialogRunners(DialogRunners runners);

// 3100; the main window keeps it for the run. values: what each opening shows; cornerLeft:
// where the strip stood when it led back, for the main window to keep; not called where the
// platform does not say.
std::unique_ptr<CompactWindowHooks>
createCompactWindow(const DialogContext& context, std::function<CompactValues()> values,
                    std::function<void(const WindowCorner& corner)> cornerLeft);

} // namespace varnoli

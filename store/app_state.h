#pragma once

// Program-wide state, owned by the user-interface thread. main() creates one AppState,
// fills it in the start-up order (profile, settings, own tariffs, addresses, options) and
// hands it to the MainWindow, which reads and changes it from then on. Dialogs get it through
// their DialogContext.

#include "engine/records.h"
#include "engine/tariff.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/profile.h"

#include <array>
#include <cstdint>
#include <memory>

namespace varnoli {

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The values of the profile; logEnabled, toneSeconds, toneEnabled, tariffCount,
    // addressCount, the display options. Options of the command line change them for the
    // run only.
    Settings settings;
    // The opened profile; nullptr until start-up opens it (then every write is skipped).
    std::unique_ptr<Profile> profile;
    // logFileName and the totals.
    CallLog callLog;

    // "adressen.dat" and "tarife.dat" (found with findDataFile) and the two arrays.
    DataFiles dataFiles;
    // The arrays of dataFiles; the first settings.addressCount / settings.tariffCount entries
    // are in use.
    DataFiles::Addresses& addresses = dataFiles.addresses();
    DataFiles::OwnTariffs& ownTariffs = dataFiles.ownTariffs();

    // The country dialog's choice, read by the meter for calls abroad.
    CountryChoice country;
    // The own tariff last chosen from a menu (0 to 14) and whether one ever was.
    std::int16_t selectedTariff = 0;
    bool tariffChosen = false;
    // Set once the own tariffs dialog has been opened. Until then the tariffs in memory are
    // what was loaded, and "Beenden" leaves "tarife.dat" alone: a profile that lost its
    // count ("eigene" missing) would otherwise empty a file that holds every tariff.
    bool ownTariffsEdited = false;

    // Counts in use, clamped to what the arrays and the menus' id ranges hold.
    int tariffsInUse() const;
    int addressesInUse() const;
};

} // namespace varnoli

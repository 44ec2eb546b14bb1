#pragma once

// The files the program keeps and the profile's values, owned by the user-interface thread.
// main() creates one AppState, fills it in the start-up order (profile, settings, own tariffs,
// addresses, options) and hands it to the MainWindow, whose commands change it; the parts that
// only look take it by const reference. The country and own tariff chosen for the meter, the
// cost limits and the line's settings are kept by the classes that use them. Dialogs never see
// it: they are given values and give values back.

#include "engine/export.h"
#include "engine/records.h"
#include "engine/tariff.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/profile.h"

#include <array>
#include <cstdint>
#include <optional>

namespace varnoli {

struct VARNOLI_CORE_EXPORT AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The values of the profile; logEnabled, toneSeconds, toneEnabled, tariffCount,
    // addressCount, the display options. Options of the command line change them for the
    // run only.
    Settings settings;
    // The profile; none until start-up opens it. One that is not open drops every write.
    Profile profile;
    // logFileName and the totals.
    CallLog callLog;

    // "adressen.dat" and "tarife.dat" (found with findDataFile) and the two arrays.
    DataFiles dataFiles;
    // The arrays of dataFiles; the first settings.addressCount / settings.tariffCount entries
    // are in use.
    DataFiles::Addresses& addresses = dataFiles.addresses();
    DataFiles::OwnTariffs& ownTariffs = dataFiles.ownTariffs();

    // Set once the own tariffs list was left with "Ok". Until then the tariffs in memory are
    // what was loaded, and "Beenden" leaves "tarife.dat" alone: a profile that lost its
    // count ("eigene" missing) would otherwise empty a file that holds every tariff.
    bool ownTariffsEdited = false;

    // Counts in use, clamped to what the arrays and the menus' id ranges hold.
    int tariffsInUse() const;
    int addressesInUse() const;

    // The start-up's reads: the profile's values in their order, then the own tariffs and the
    // address book with the counts just read. The profile keeps the sink.
    void load(Profile opened);

    // Hands the sink to the profile, the data files and the log; nullptr: failures go untold.
    // A profile, data files or log put in place later get it from here only through load().
    void setWriteFailureSink(WriteFailureSink* sink);
    WriteFailureSink* writeFailureSink() const { return m_failures; }

    // Each save writes in its order; every write is tried, and each failure is told to the
    // sink, the one channel of the saves' outcomes.
    // The address book's "OK": the count ("adressen"), then "adressen.dat".
    void saveAddressBook();
    // The own tariffs list's "Ok": "tarife.dat", then the count ("eigene").
    void saveOwnTariffList();
    // After the tone dialog, however it was left: "ton", then "tonan".
    void saveTone();
    // The display options dialog's "OK": its eleven values.
    void saveDisplayOptions();
    // The "Logdatei" switch: "mitlogen".
    void saveLogEnabled();
    // "Beenden": "tarife.dat" once the list was edited, then the count ("eigene") and the main
    // window's place in one write. Without a position (a platform that does not report one)
    // the stored one stays.
    void saveAtEnd(const std::optional<WindowPos>& mainWindow);

private:
    WriteFailureSink* m_failures = nullptr;
};

} // namespace varnoli

/*
 * Moves values between the settings in memory, the profile and the data files. Loading reads the
 * settings first, because the counts in them are passed on to the data files. Each save writes one
 * group of values from memory as it stands, so callers change the settings or arrays before
 * calling it.
 */
#include "store/app_state.h"

#include <algorithm>
#include <utility>

namespace varnoli {

AppState::AppState() = default;
AppState::~AppState() = default;

int AppState::tariffsInUse() const {
    // More than 15 only comes from a hand-edited profile; more items would take the ids of
    // the "Hilfe" menu.
    return std::clamp(static_cast<int>(settings.tariffCount), 0, kOwnTariffMax);
}

int AppState::addressesInUse() const {
    return std::clamp(static_cast<int>(settings.addressCount), 0, kAddressCapacity);
}

void AppState::setWriteFailureSink(WriteFailureSink* sink) {
    m_failures = sink;
    profile.setWriteFailureSink(sink);
    dataFiles.setWriteFailureSink(sink);
    callLog.setWriteFailureSink(sink);
}

void AppState::load(Profile opened) {
    profile = std::move(opened);
    // The assignment replaced the profile that setWriteFailureSink had reached, so the sink is
    // handed over again before the first read.
    profile.setWriteFailureSink(m_failures);
    profile.readStartupSettings(settings);
    dataFiles.loadOwnTariffs(settings.tariffCount);
    dataFiles.loadAddresses(settings.addressCount);
}

void AppState::saveAddressBook() {
    profile.writeAddressCount(settings.addressCount);
    dataFiles.saveAddresses(settings.addressCount);
}

void AppState::saveOwnTariffList() {
    // A count of 20 in the settings goes out as 15 to both places, while settings.tariffCount
    // itself stays 20.
    const int count = tariffsInUse();
    dataFiles.saveOwnTariffs(count);
    profile.writeTariffCount(static_cast<std::int16_t>(count));
}

void AppState::saveTone() {
    ProfileBatch batch(&profile);
    profile.writeToneSeconds(settings.toneSeconds);
    profile.writeToneEnabled(settings.toneEnabled);
    batch.finish();
}

void AppState::saveDisplayOptions() {
    profile.writeDisplayOptions(settings);
}

void AppState::saveLogEnabled() {
    profile.writeLogEnabled(settings.logEnabled);
}

void AppState::saveAtEnd(const std::optional<WindowPos>& mainWindow) {
    const int count = tariffsInUse();
    if (ownTariffsEdited) {
        dataFiles.saveOwnTariffs(count);
    }
    ProfileBatch batch(&profile);
    // Written even when the list was not edited, so an out-of-range count in the profile is
    // replaced by the clamped one.
    profile.writeTariffCount(static_cast<std::int16_t>(count));
    if (mainWindow) {
        profile.saveMainWindowPos(*mainWindow);
    }
    batch.finish();
}

} // namespace varnoli

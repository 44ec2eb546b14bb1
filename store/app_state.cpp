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

namespace {

WriteResult firstFailure(const WriteResult& first, const WriteResult& second) {
    return first ? second : first;
}

} // namespace

void AppState::setWriteFailureSink(WriteFailureSink* sink) {
    m_failures = sink;
    profile.setWriteFailureSink(sink);
    dataFiles.setWriteFailureSink(sink);
    callLog.setWriteFailureSink(sink);
}

void AppState::load(Profile opened) {
    profile = std::move(opened);
    profile.setWriteFailureSink(m_failures);
    profile.readStartupSettings(settings);
    dataFiles.loadOwnTariffs(settings.tariffCount);
    dataFiles.loadAddresses(settings.addressCount);
}

WriteResult AppState::saveAddressBook() {
    const WriteResult count = profile.writeAddressCount(settings.addressCount);
    return firstFailure(count, dataFiles.saveAddresses(settings.addressCount));
}

WriteResult AppState::saveOwnTariffList() {
    const int count = tariffsInUse();
    const WriteResult file = dataFiles.saveOwnTariffs(count);
    return firstFailure(file, profile.writeTariffCount(static_cast<std::int16_t>(count)));
}

WriteResult AppState::saveTone() {
    ProfileBatch batch(&profile);
    profile.writeToneSeconds(settings.toneSeconds);
    profile.writeToneEnabled(settings.toneEnabled);
    return batch.finish();
}

WriteResult AppState::saveCostLimits() {
    return profile.writeCostLimits(settings.costLimits);
}

WriteResult AppState::saveDisplayOptions() {
    return profile.writeDisplayOptions(settings);
}

WriteResult AppState::saveLogEnabled() {
    return profile.writeLogEnabled(settings.logEnabled);
}

WriteResult AppState::saveAtEnd(const std::optional<WindowPos>& mainWindow) {
    const int count = tariffsInUse();
    WriteResult file;
    if (ownTariffsEdited) {
        file = dataFiles.saveOwnTariffs(count);
    }
    ProfileBatch batch(&profile);
    profile.writeTariffCount(static_cast<std::int16_t>(count));
    if (mainWindow) {
        profile.saveMainWindowPos(*mainWindow);
    }
    return firstFailure(file, batch.finish());
}

} // namespace varnoli

#pragma once

#include "engine/export.h"

#include <QString>
#include <QStringList>

namespace varnoli {

// What a client start's requests came to.
struct VARNOLI_CORE_EXPORT RemoteOutcome {
    enum class Kind {
        NoInstance,      // no instance holds the lock: nothing to do
        Acknowledged,    // every request was taken and will be carried out
        Unreachable,     // an instance runs, but its channel could not be reached in time
        NotAcknowledged, // reached, but a request was refused or not answered
        StillRunning,    // the end was acknowledged, but the instance did not go in time
        Refused          // a start was carried out but could not start: reason says why
    };
    Kind kind = Kind::NoInstance;
    QString reason; // German, for the two failures
    // The line for standard error; empty when there is nothing to tell.
    QString message() const;
};

inline constexpr int remoteChannelWaitMs = 5000;
inline constexpr int remoteReplyWaitMs = 5000;
// An instance ends within two seconds of an acknowledged end; the client waits this long.
inline constexpr int remoteEndWaitMs = 5000;

// The client start's side, in plain system calls (no event loop): asks the instance holding
// the lock in runtimeDir to stop its call and, with alsoEnd, to end afterwards. An instance
// that is just starting may not listen yet: the channel is waited for up to channelWaitMs
// while the lock stays held, the answers up to replyWaitMs. An acknowledged end is done only
// once the instance is gone (its lock is free), which is waited for up to endWaitMs.
VARNOLI_CORE_EXPORT RemoteOutcome sendRemoteRequests(const QString& runtimeDir, bool alsoEnd,
                                                     int channelWaitMs = remoteChannelWaitMs,
                                                     int replyWaitMs = remoteReplyWaitMs,
                                                     int endWaitMs = remoteEndWaitMs);

// Asks the instance holding the lock in runtimeDir to start a call: args are those of a
// "-starten", "-nummer" and "-info" (the option names with their values). Acknowledged once
// the call runs, Refused with the instance's German reason when it could not start.
VARNOLI_CORE_EXPORT RemoteOutcome sendRemoteStart(const QString& runtimeDir,
                                                  const QStringList& args,
                                                  int channelWaitMs = remoteChannelWaitMs,
                                                  int replyWaitMs = remoteReplyWaitMs);

} // namespace varnoli

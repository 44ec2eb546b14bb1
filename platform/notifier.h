#pragma once

// Desktop notifications, as the freedesktop notification service on the session bus shows
// them. A fake for tests is in testing/fakes.h.

#include "engine/export.h"

#include <QString>
#include <functional>

namespace varnoli {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Returns at once. done is called later on this thread with whether the desktop took the
    // notice; false means the caller must show it itself.
    virtual void notify(const QString& summary, const QString& body,
                        std::function<void(bool shown)> done) = 0;
};

// org.freedesktop.Notifications over the session bus, called asynchronously; no bus or no
// service answers false.
class VARNOLI_CORE_EXPORT DesktopNotifier : public Notifier {
public:
    void notify(const QString& summary, const QString& body,
                std::function<void(bool shown)> done) override;
};

} // namespace varnoli

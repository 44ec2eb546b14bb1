#include "app/window_services.h"

#include "app/log_commands.h"
#include "app/program_end.h"
#include "platform/notifier.h"
#include "platform/services.h"
#include "platform/timers.h"

#include <QCoreApplication>
#include <cstdio>
#include <utility>

namespace varnoli {

namespace {

// While the program ends from outside nobody can answer a box: it is not shown, and a
// question counts as not answered.
class EndingAwareBoxes : public MessageBoxes {
public:
    EndingAwareBoxes(std::shared_ptr<MessageBoxes> boxes, const EndingFlag& ending)
        : m_boxes(std::move(boxes)), m_ending(ending) {}
    void information(QWidget* owner, const QString& text) override {
        if (!m_ending.boxesShut()) {
            m_boxes->information(owner, text);
        } else {
            tell(text);
        }
    }
    void warning(QWidget* owner, const QString& text) override {
        if (!m_ending.boxesShut()) {
            m_boxes->warning(owner, text);
        } else {
            tell(text);
        }
    }
    [[nodiscard]] Answer question(QWidget* owner, const QString& text) override {
        if (m_ending.boxesShut()) {
            return Answer::Unanswered;
        }
        const Answer answer = m_boxes->question(owner, text);
        // A box the end closed was answered by nobody, whatever it gave back.
        return m_ending.boxesShut() ? Answer::Unanswered : answer;
    }

private:
    // What a box would have said is not lost: a failed save shows up in the session's log.
    static void tell(const QString& text) {
        std::fprintf(stderr, "varnoli: %s\n", text.toLocal8Bit().constData());
    }
    std::shared_ptr<MessageBoxes> m_boxes;
    const EndingFlag& m_ending;
};

} // namespace

MainWindowServices completeServices(MainWindowServices services, QObject& owner,
                                    const EndingFlag& ending) {
    if (!services.messages) {
        services.messages = std::make_shared<QtMessageBoxes>();
    }
    services.messages = std::make_shared<EndingAwareBoxes>(services.messages, ending);
    if (!services.beeper) {
        services.beeper = std::make_shared<ModuleBeeper>();
    }
    if (!services.notifier) {
        services.notifier = std::make_shared<DesktopNotifier>();
    }
    if (!services.viewer) {
        services.viewer = std::make_shared<DesktopViewer>();
    }
    if (!services.files) {
        services.files = std::make_shared<QtFileChooser>();
    }
    if (!services.removeFile) {
        services.removeFile = unlinkFile;
    }
    services.dialogs = completeDialogRunners(std::move(services.dialogs));
    if (!services.quitLoop) {
        services.quitLoop = [] { QCoreApplication::exit(0); };
    }
    if (services.secondTicker == nullptr) {
        services.secondTicker = new SecondTicker(&owner);
    } else if (services.secondTicker->parent() == nullptr) {
        services.secondTicker->setParent(&owner);
    }
    if (services.unitTimer == nullptr) {
        services.unitTimer = new UnitTimer(&owner);
    } else if (services.unitTimer->parent() == nullptr) {
        services.unitTimer->setParent(&owner);
    }
    return services;
}

} // namespace varnoli

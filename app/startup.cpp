#include "app/startup.h"

#include "app/log_commands.h"
#include "app/main_window.h"
#include "dialogs/insight_module.h"
#include "platform/caret_blink.h"
#include "platform/deferred_icons.h"
#include "platform/end_signals.h"
#include "platform/first_paint.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/instance.h"
#include "platform/qt_plugin_paths.h"
#include "platform/remote_client.h"
#include "platform/remote_control.h"
#include "platform/remote_server.h"
#include "platform/screen_fit.h"
#include "platform/services.h"
#include "platform/template_window.h"
#include "platform/timers.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/profile.h"

#ifdef VARNOLI_BENCH_HOOKS
#include "app/paint_probe.h"
#endif

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace varnoli {

namespace {

QString noGuardMessage(const QString& refused) {
    const QString why =
        refused.isEmpty()
            ? QStringLiteral("da kein nur Ihnen zugänglicher Ordner dafür nutzbar ist")
            : QStringLiteral("da der Ordner %1 nicht Ihnen gehört, anderen zugänglich oder eine "
                             "symbolische Verknüpfung ist")
                  .arg(refused);
    return QStringLiteral("Die Sperre gegen einen zweiten Start von Varnoli konnte nicht "
                          "eingerichtet werden, %1. Varnoli läuft trotzdem; ein zweiter Start ist "
                          "aber nicht ausgeschlossen, und -stoppen und -ende erreichen dieses "
                          "Programm nicht.")
        .arg(why);
}

// A client that finds the user's place refused cannot tell whether an instance runs.
QString refusedPlaceMessage(const QString& refused) {
    return QStringLiteral(
               "varnoli: Der Ordner %1 für die Sperre und die Fernsteuerung gehört nicht "
               "Ihnen, ist anderen zugänglich oder ist eine symbolische Verknüpfung. "
               "Ob Varnoli läuft, lässt sich daher nicht feststellen; -stoppen und "
               "-ende wurden nicht gesendet.")
        .arg(refused);
}

QString noChannelMessage(const QString& reason) {
    return QStringLiteral("Der Kanal für -stoppen und -ende konnte nicht geöffnet werden (%1). "
                          "Varnoli läuft trotzdem; -stoppen und -ende erreichen dieses Programm "
                          "aber nicht.")
        .arg(reason);
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

// Qt gets only the program name: every other argument is this program's own, and none may
// turn into a Qt option ("-info -reverse" sets the info text, nothing else).
struct QtArguments {
    explicit QtArguments(char* program) : argv{program, nullptr} {}
    int argc = 1;
    char* argv[2];
};

// Qt answers a display it cannot open (a DISPLAY that does not answer, as after a closed ssh
// or a su, or a platform whose plugin is missing) with a fatal message and an abort, which
// leaves a core dump. While the connection is made a fatal message ends the start as a start
// without any display does: a German message and exit code 1. Qt's warnings before it, which
// say what failed, pass on as ever.
QtMessageHandler g_qtMessages = nullptr;

void failOpeningTheDisplay(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type != QtFatalMsg) {
        g_qtMessages(type, context, message);
        return;
    }
    const QByteArray text = displayFailureMessage().toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
    // Nothing is written yet; the lock goes with the process, a left socket refuses.
    std::_Exit(1);
}

// How long a client waits for a starting instance's channel; VARNOLI_REMOTE_WAIT_MS shortens
// it for the tests that wait for one that never comes.
int channelWaitMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARNOLI_REMOTE_WAIT_MS", &ok);
    return ok && ms > 0 && ms < remoteChannelWaitMs ? ms : remoteChannelWaitMs;
}

int runClient(const ClientRequest& request) {
    // An instance that hangs up early must not turn the exit code into a signal's.
    std::signal(SIGPIPE, SIG_IGN);
    const RuntimePlace place = runtimePlace(false);
    if (place.dir.isEmpty() && !place.refused.isEmpty()) {
        std::fprintf(stderr, "%s\n", refusedPlaceMessage(place.refused).toLocal8Bit().constData());
        return 1;
    }
    const RemoteOutcome outcome =
        sendRemoteRequests(instanceDirectoryOf(place), request.alsoEnd, channelWaitMs());
    const QString message = outcome.message();
    if (message.isEmpty()) {
        return 0;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

// A "-starten" or "-nummer" while an instance runs: that instance starts the call. Nothing
// when none runs (this start becomes the instance and applies them itself).
std::optional<int> runStartClient(const QStringList& args) {
    const QStringList startArgs = remoteStartArguments(args);
    if (startArgs.isEmpty()) {
        return std::nullopt;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const RuntimePlace place = runtimePlace(false);
    const RemoteOutcome outcome = sendRemoteStart(instanceDirectoryOf(place), startArgs);
    if (outcome.kind == RemoteOutcome::Kind::NoInstance) {
        return std::nullopt;
    }
    const QString message = outcome.message();
    if (message.isEmpty()) {
        return 0;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

// From the moment a client can find us, a logout, kill or Ctrl+C must end in order: held back
// until the handlers are in place, then taken as any later one.
sigset_t blockEndSignals() {
    sigset_t endSignalSet;
    sigemptyset(&endSignalSet);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&endSignalSet, signal);
    }
    pthread_sigmask(SIG_BLOCK, &endSignalSet, nullptr);
    return endSignalSet;
}

struct RemoteChannel {
    std::unique_ptr<RemoteControl> control;
    std::unique_ptr<RemoteServer> server;
};

// The window is made later, so the control reaches it through target.
RemoteChannel makeRemoteChannel(MainWindow*& target) {
    RemoteChannel channel;
    channel.control = std::make_unique<RemoteControl>(
        [&target] {
            if (target != nullptr) {
                target->command(ids::cmd::Stop);
            }
        },
        [&target] {
            if (target != nullptr) {
                target->endFromRemote();
            }
        });
    channel.server =
        std::make_unique<RemoteServer>([control = channel.control.get()](RemoteRequest request) {
            return control->offer(request);
        });
    channel.server->setStartAcceptor(
        [control = channel.control.get()](const QStringList& startArgs,
                                          RemoteServer::StartReply reply) {
            control->offerStart(startArgs, std::move(reply));
        });
    return channel;
}

std::unique_ptr<QApplication> openApplication(QtArguments& qtArgs) {
    // The window repaints a few small fields every second; through shared memory each
    // repaint waits for the X server's reply, a second wake-up every second. Asked only
    // while the connection is made, so that programs we start keep the default.
    const bool ownShmChoice = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (ownShmChoice) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    // Before the platform plugin is looked for: no code from the program's folder or the
    // current one, which others may be able to write to.
    const QStringList pluginPaths = keepQtPluginsToSystemFolders();
    g_qtMessages = qInstallMessageHandler(failOpeningTheDisplay);
    auto app = std::make_unique<QApplication>(qtArgs.argc, qtArgs.argv);
    qInstallMessageHandler(g_qtMessages);
    QCoreApplication::setLibraryPaths(pluginPaths);
    if (ownShmChoice) {
        qunsetenv("QT_XCB_NO_MITSHM");
    }
    return app;
}

// The caret's flash time, which the program takes over.
int setUpApplication(QApplication& app) {
    // Before any line edit takes the focus and starts Qt's blink timer.
    const int flashMs = CaretBlink::takeOverFlashTime();
    // The menu bar's overflow icon would load the image format plugins before the first paint.
    deferMenuBarIcons();
    // Only "Beenden" ends the program, after saving; no window closing by itself does.
    QApplication::setQuitOnLastWindowClosed(false);
    // A small screen or a large scale shrinks every window to the screen, file dialogs too.
    keepWindowsOnScreen(&app);
    return flashMs;
}

// What the start could not set up, told once the window is shown.
struct StartNotices {
    InstanceLock::Result locked;
    bool listening;
    QString refusedPlace;
};

// Queued, so that the box's own loop does not hold up the rest of the first paint's work.
void tellStartNotices(MainWindow* window, const StartNotices& notices, const RemoteServer& server) {
    if (notices.locked != InstanceLock::Result::Acquired) {
        QTimer::singleShot(0, window, [w = window, refused = notices.refusedPlace] {
            w->warn(noGuardMessage(refused));
        });
    } else if (!notices.listening) {
        QTimer::singleShot(0, window, [w = window, reason = server.errorString()] {
            w->warn(noChannelMessage(reason));
        });
    }
    // A module that is missing, refused or does not fit is told once, with what still works.
    if (const QString notice = missingModulesNotice(); !notice.isEmpty()) {
        QTimer::singleShot(0, window, [w = window, notice] { w->warn(notice); });
    }
}

// Qt's own texts (file dialog, edit menus) in German, where the translations are installed.
void loadQtTexts(QTranslator& qtTexts) {
    if (qtTexts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
}

int runWindow(const QStringList& args, QApplication& app, int flashMs, const sigset_t& endSignalSet,
              RemoteChannel& remote, MainWindow*& target, const StartNotices& notices) {
    // Loaded after the first paint, which shows none of Qt's own texts.
    QTranslator qtTexts;
    // From here on a logout, kill or Ctrl+C ends the program in order instead of at once.
    EndSignals endSignals;
    endSignals.install();
    pthread_sigmask(SIG_UNBLOCK, &endSignalSet, nullptr);

    const auto beeper = std::make_shared<ModuleBeeper>();
    AppState state;
    MainWindowServices services;
    services.beeper = beeper;
    auto* ticker = new SecondTicker;
    services.secondTicker = ticker; // the window takes it as its child
    auto window = std::make_unique<MainWindow>(state, services);
    auto caret = std::make_unique<CaretBlink>(*ticker, flashMs);
#ifdef VARNOLI_BENCH_HOOKS
    if (bench::PaintProbe::wanted()) {
        new bench::PaintProbe(window.get());
    }
#endif

    HelpSystem help;
    if (!help.setUp(window.get())) {
        beeper->beep(50, 150);
    }
    window->setHelp(&help);

    loadSettings(state);
    applyOptions(parseOptions(args), state, *window);

    // The remote stop and end reach the window as its own commands, on this thread, once the
    // commands that the options posted have run: those are queued before this.
    target = window.get();
    connectRemoteControl(*window, *remote.control);
    remote.server->startServing();
    // Qt's texts and the icon's pixmaps need not hold up the first paint.
    afterFirstPaint(window.get(), [&] {
        loadQtTexts(qtTexts);
        setProgramIcon(window.get());
        tellStartNotices(window.get(), notices, *remote.server);
    });

    QObject::connect(&endSignals, &EndSignals::endRequested, window.get(),
                     [w = window.get()](int) { w->endFromOutside(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                     [w = window.get()](QSessionManager&) { w->endFromOutside(); });

    if (window->startSecondTicker()) {
        QApplication::exec();
        // A loop that ended some other way (the session manager's quit) still saves.
        if (!window->endedInOrder()) {
            window->endFromOutside();
        }
        window->stopSecondTicker();
    }
    // Nothing from outside reaches the window any more; a client now finds no channel and
    // waits for the lock to go.
    remote.server.reset();
    remote.control.reset();
    target = nullptr;

    // Shutdown: profile, help, window.
    state.profile = Profile();
    help.close();
    window->setHelp(nullptr);
    caret.reset();
    window.reset();
    return 0;
}

int runInstance(const QStringList& args, char* program) {
    const RuntimePlace place = runtimePlace(true);
    const QString& runtimeDir = place.dir;
    InstanceLock lock;
    const InstanceLock::Result locked = lock.acquire(runtimeDir);
    if (locked == InstanceLock::Result::Busy) {
        return 0;
    }
    // An instance started while the first choice did not exist yet runs on from the fallback.
    for (const QString& other : place.alsoSearched) {
        if (instanceLockHeld(other)) {
            return 0;
        }
    }
    // Only now: a second start without a display ends as silently as any second start.
    if (const std::optional<int> exitCode = answerWithoutDisplay()) {
        return *exitCode;
    }
    const sigset_t endSignalSet = blockEndSignals();
    // Without a usable runtime directory the program still runs, only without single-instance
    // guard and remote control: refusing to start would be worse. The user is told.

    // Bound at once, so that a client that finds the lock held finds the channel too; what it
    // sends waits in the socket until the loop runs, and is carried out once the window is
    // ready.
    MainWindow* target = nullptr;
    RemoteChannel remote = makeRemoteChannel(target);
    const bool listening =
        locked == InstanceLock::Result::Acquired && remote.server->listen(runtimeDir);

    QtArguments qtArgs(program);
    const std::unique_ptr<QApplication> app = openApplication(qtArgs);
    const int flashMs = setUpApplication(*app);
    return runWindow(args, *app, flashMs, endSignalSet, remote, target,
                     {locked, listening, place.refused});
}

} // namespace

void connectRemoteControl(MainWindow& window, RemoteControl& control) {
    control.setEndingCheck([&window] { return window.ending(); });
    control.setEndWaiting([&window] { window.endWaiting(); });
    control.setStartHandler(
        [&window](const QStringList& args) { return window.startFromRemote(args); });
    // Queued: behind the commands the options posted before the loop ran.
    QObject::connect(&window, &MainWindow::startUpDone, &control, &RemoteControl::setReady,
                     Qt::QueuedConnection);
    control.setStopArmedCheck([&window] { return window.remoteStopArmed(); });
}

void loadSettings(AppState& state) {
    state.load(openProfile());
}

void applyOptions(const StartOptions& options, AppState& state, MainWindow& window) {
    if (options.infoText) {
        window.setInfoText(*options.infoText);
    }
    if (options.holiday) {
        window.tickHolidayBox();
    }
    if (options.toneSeconds) {
        state.settings.toneSeconds = *options.toneSeconds;
    }
    if (options.toneOn) {
        state.settings.toneEnabled = true;
    }
    if (options.minimizeDuringCall) {
        state.settings.minimizeDuringCall = true;
    }
    if (options.logFileName) {
        state.callLog.setLogFileName(*options.logFileName);
    }
    if (!options.refusedLogFileNames.isEmpty()) {
        // Queued, as the start's other notices: the window is shown first.
        QTimer::singleShot(0, &window,
                           [w = &window, text = refusedLogNamesMessage(options.refusedLogFileNames,
                                                                       state.callLog.logPath(),
                                                                       true)] { w->warn(text); });
    }
    // "ort" leaves the buttons as they are; the window starts with "City".
    if (options.zone && *options.zone != TariffZone::City) {
        window.selectZone(*options.zone);
    }
    // Posted, so it runs after the post-init has shown the window. Several "-starten" would
    // start a call that already runs; one Start with the zone they selected last is what acts.
    if (options.start) {
        window.postCommand(ids::cmd::Start);
    }
}

int runProgram(int argc, char** argv) {
    const QStringList args = argumentsOf(argc, argv);
    // A softphone's hook may run where there is no display: the running instance has one.
    if (const std::optional<int> exitCode = runStartClient(args)) {
        return *exitCode;
    }
    // Before Qt: "--help" and "--version" need no window, a client none either.
    if (const std::optional<int> exitCode = answerBeforeDisplay(args)) {
        return *exitCode;
    }
    static char fallbackName[] = "varnoli";
    char* program = argc > 0 && argv[0] ? argv[0] : fallbackName;
    if (const auto request = clientRequest(args)) {
        return runClient(*request);
    }
    return runInstance(args, program);
}

} // namespace varnoli

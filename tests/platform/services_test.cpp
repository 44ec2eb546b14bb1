// The real services, as far as they run without a desktop or a sound device.

#include "platform/audio_beeper.h"
#include "platform/services.h"
#include "tests/support/pump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAudioFormat>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using namespace varnoli;

// The real box: a blank title, the icon, German buttons, and the answer of the button pressed.
TEST(QtMessageBoxesTest, AsksInGermanWithAnEmptyTitle) {
    QStringList seen;
    QString title = QStringLiteral("unset");
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons()) {
            seen << button->text();
        }
        box->button(QMessageBox::No)->click();
    });
    QtMessageBoxes boxes;
    EXPECT_EQ(boxes.question(nullptr, QStringLiteral("Soll die Logdatei x angelegt werden?")),
              Answer::No);
    // Blank, never empty: for an empty title the window system would show the file name.
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(title.trimmed().isEmpty());
    EXPECT_EQ(icon, QMessageBox::Question);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
}

// A box that the program closes (its end rejects every modal window) was answered by nobody.
TEST(QtMessageBoxesTest, ABoxClosedWithoutAButtonIsUnanswered) {
    for (const bool yes : {true, false}) {
        QTimer::singleShot(0, [yes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(QtMessageBoxes().question(nullptr, QStringLiteral("?")),
                  yes ? Answer::Yes : Answer::No);
    }
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->reject();
    });
    EXPECT_EQ(QtMessageBoxes().question(nullptr, QStringLiteral("?")), Answer::Unanswered);
}

TEST(AudioBeeperTest, TheToneIsASineFadedInAndOut) {
    struct Case {
        QAudioFormat::SampleFormat sampleFormat;
        int channels;
        int hz;
        int ms;
    };
    for (const Case c :
         {Case{QAudioFormat::Int16, 1, 1000, 50}, Case{QAudioFormat::Int16, 2, 440, 20},
          Case{QAudioFormat::Float, 1, 2000, 30}}) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz " << c.ms << " ms");
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(c.channels);
        format.setSampleFormat(c.sampleFormat);
        const QByteArray tone = sineTone(format, c.hz, c.ms);
        const qsizetype frames = 48000LL * c.ms / 1000;
        ASSERT_EQ(tone.size(), frames * c.channels * format.bytesPerSample());

        // Every channel carries the same sample, as a fraction of full scale.
        std::vector<double> v;
        for (qsizetype i = 0; i < frames; ++i) {
            double first = 0;
            for (int ch = 0; ch < c.channels; ++ch) {
                const char* at = tone.constData() + (i * c.channels + ch) * format.bytesPerSample();
                double x = 0;
                if (c.sampleFormat == QAudioFormat::Int16) {
                    qint16 s = 0;
                    std::memcpy(&s, at, 2);
                    x = s / 32767.0;
                } else {
                    float s = 0;
                    std::memcpy(&s, at, 4);
                    x = s;
                }
                if (ch == 0) {
                    first = x;
                } else {
                    ASSERT_EQ(x, first);
                }
            }
            v.push_back(first);
        }
        int crossings = 0;
        double peak = 0;
        for (std::size_t i = 1; i < v.size(); ++i) {
            crossings += (v[i - 1] < 0) != (v[i] < 0) ? 1 : 0;
            peak = std::max(peak, std::abs(v[i]));
        }
        EXPECT_NEAR(crossings, 2 * c.hz * c.ms / 1000, 2);
        EXPECT_NEAR(peak, 0.3, 0.01);
        // Faded: silent at both ends, quieter in the first millisecond than later.
        EXPECT_EQ(v.front(), 0.0);
        EXPECT_NEAR(v.back(), 0.0, 1e-4);
        double early = 0;
        for (int i = 0; i < 48; ++i) {
            early = std::max(early, std::abs(v[static_cast<std::size_t>(i)]));
        }
        EXPECT_LT(early, 0.3 * 0.25);
    }
}

// What the outputs below saw, written from the sound thread.
struct ToneLog {
    std::mutex lock;
    std::vector<std::pair<int, int>> played;
    std::set<QThread*> threads; // where outputs were made, played and destroyed
    int made = 0;
    int destroyed = 0;

    void saw() { threads.insert(QThread::currentThread()); }
    std::size_t playedCount() {
        const std::scoped_lock hold(lock);
        return played.size();
    }
};

class LoggedOutput final : public ToneOutput {
public:
    LoggedOutput(ToneLog& log, bool sounds) : m_log(log), m_sounds(sounds) {
        const std::scoped_lock hold(m_log.lock);
        ++m_log.made;
        m_log.saw();
    }
    ~LoggedOutput() override {
        const std::scoped_lock hold(m_log.lock);
        ++m_log.destroyed;
        m_log.saw();
    }
    bool play(int hz, int ms) override {
        const std::scoped_lock hold(m_log.lock);
        m_log.played.emplace_back(hz, ms);
        m_log.saw();
        return m_sounds;
    }

private:
    ToneLog& m_log;
    bool m_sounds;
};

// The window's thread only hands the tone over: the output is made, played and destroyed on
// one other thread, with the tone kept to what a sound card takes, and nothing for a tone of
// no pitch or length.
TEST(AudioBeeperTest, TonesSoundOnAThreadOfTheirOwnAsAsked) {
    ToneLog log;
    int fallbacks = 0;
    {
        AudioBeeper beeper([&log] { return std::make_unique<LoggedOutput>(log, true); },
                           [&fallbacks] { ++fallbacks; });
        const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> cases{
            {{200, 50}, {200, 50}}, {{0, 50}, {}},        {{200, 0}, {}},
            {{-5, -5}, {}},         {{10, 50}, {20, 50}}, {{30000, 9000}, {20000, 5000}},
            {{50, 150}, {50, 150}},
        };
        std::vector<std::pair<int, int>> expected;
        for (const auto& [asked, sounded] : cases) {
            beeper.beep(asked.first, asked.second);
            if (sounded.first != 0) {
                expected.push_back(sounded);
            }
        }
        ASSERT_TRUE(test::pumpUntil([&] { return log.playedCount() == expected.size(); }));
        const std::scoped_lock hold(log.lock);
        EXPECT_EQ(log.played, expected);
    }
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.destroyed, 1);
    ASSERT_EQ(log.threads.size(), 1U);
    EXPECT_NE(*log.threads.begin(), QThread::currentThread());
    EXPECT_EQ(fallbacks, 0);
}

// No output, or one that cannot sound the tone: the system beep instead, on the thread that
// beeps. Without an output it is not looked for again, and the tone skips the sound thread.
TEST(AudioBeeperTest, AToneThatCannotSoundIsTheSystemBeepOnTheCallersThread) {
    for (const bool outputExists : {false, true}) {
        SCOPED_TRACE(outputExists ? "an output that fails" : "no output");
        ToneLog log;
        int asked = 0;
        std::vector<QThread*> fallbacks;
        AudioBeeper beeper(
            [&] {
                ++asked; // only the sound thread runs this
                return outputExists ? std::make_unique<LoggedOutput>(log, false) : nullptr;
            },
            [&fallbacks] { fallbacks.push_back(QThread::currentThread()); });
        beeper.beep(200, 50);
        beeper.beep(200, 50);
        ASSERT_TRUE(test::pumpUntil([&] { return fallbacks.size() == 2; }));
        beeper.beep(200, 50);
        if (outputExists) {
            ASSERT_TRUE(test::pumpUntil([&] { return fallbacks.size() == 3; }));
            EXPECT_EQ(log.playedCount(), 3U);
        } else {
            EXPECT_EQ(fallbacks.size(), 3U) << "at once, without the sound thread";
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fallbacks, std::vector<QThread*>(3, QThread::currentThread()));
    }
}

// A tone handed over just before the beeper goes: its fallback never reaches the beeper gone.
TEST(AudioBeeperTest, NoFallbackArrivesAfterTheBeeperIsGone) {
    int fallbacks = 0;
    {
        AudioBeeper beeper([] { return nullptr; }, [&fallbacks] { ++fallbacks; });
        beeper.beep(200, 50);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fallbacks, 0);
}

// Takes what QDesktopServices::openUrl hands to the "file" scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(DesktopViewerTest, OpensTheAbsoluteFileUrlAndNothingForAnEmptyPath) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    DesktopViewer viewer;
    viewer.openInViewer(QStringLiteral("anruf.log"));
    viewer.openInViewer(QStringLiteral("/var/tmp/mit blank.log"));
    viewer.openInViewer(QString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls,
              (QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath("anruf.log")),
                           QUrl::fromLocalFile(QStringLiteral("/var/tmp/mit blank.log"))}));
}

// The chooser opens in the folder of the file it is given, with that file selected, not in the
// current directory.
TEST(QtFileChooserTest, StartsAtTheFileItIsGiven) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = QDir(dir.path()).filePath(QStringLiteral("anruf.log"));
    const QString current = QDir(dir.path()).filePath(QStringLiteral("varnoli.log"));
    QtFileChooser chooser;
    QStringList preselected;
    QStringList folders;
    const auto answer = [&](bool accept, const QString& file) {
        QTimer::singleShot(0, [&preselected, &folders, accept, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            preselected << dialog->selectedFiles().value(0);
            folders << dialog->directory().absolutePath();
            if (accept) {
                dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept(); // as the "Open" button does
            } else {
                dialog->reject();
            }
        });
    };
    answer(true, chosen);
    EXPECT_EQ(chooser.chooseOpenFile(nullptr, current), chosen);
    answer(false, {});
    EXPECT_EQ(chooser.chooseOpenFile(nullptr, chosen), std::nullopt);
    ASSERT_EQ(preselected.size(), 2);
    EXPECT_EQ(preselected[0], current);
    EXPECT_EQ(preselected[1], chosen);
    EXPECT_EQ(folders, QStringList(2, QDir(dir.path()).absolutePath()));
}

#include "services_test.moc"

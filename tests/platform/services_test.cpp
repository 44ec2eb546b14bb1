// The real services, as far as they run without a desktop or a sound device.

#include "platform/audio_beeper.h"
#include "platform/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAudioFormat>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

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

#include "platform/audio_beeper.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace varnoli {

namespace {

// One sink and one buffer for the program's life; the tone of the last frequency and length
// is kept, since the meter asks for the same one every time.
class SinkOutput final : public ToneOutput {
public:
    SinkOutput(const QAudioDevice& device, const QAudioFormat& format)
        : m_format(format), m_sink(device, format) {
        QObject::connect(&m_sink, &QAudioSink::stateChanged, &m_sink, [this](QAudio::State state) {
            // Played out: give the device back until the next beep.
            if (state == QAudio::IdleState) {
                QMetaObject::invokeMethod(
                    &m_sink,
                    [this, s = m_serial] {
                        if (m_serial == s) {
                            m_sink.stop();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    ~SinkOutput() override { m_sink.stop(); }

    bool play(int hz, int ms) override {
        if (hz != m_toneHz || ms != m_toneMs || m_tone.isEmpty()) {
            m_toneHz = hz;
            m_toneMs = ms;
            m_tone = sineTone(m_format, hz, ms);
        }
        // A beep still playing gives way to the new one.
        if (m_sink.state() != QAudio::StoppedState) {
            m_sink.stop();
        }
        m_buffer.close();
        m_buffer.setData(m_tone);
        m_buffer.open(QIODevice::ReadOnly);
        ++m_serial;
        m_sink.start(&m_buffer); // pull mode: returns at once
        return m_sink.error() == QAudio::NoError;
    }

private:
    QAudioFormat m_format;
    QAudioSink m_sink;
    QBuffer m_buffer;
    unsigned m_serial = 0; // counts beeps, so a late stop spares a newer one
    int m_toneHz = 0;
    int m_toneMs = 0;
    QByteArray m_tone;
};

// The sound thread's side: makes the output at the first tone and owns it.
class ToneHost final : public QObject {
public:
    explicit ToneHost(AudioBeeper::OutputMaker make) : m_make(std::move(make)) {}

    // False when the tone did not sound; `none` then says whether there is no output at all.
    bool play(int hz, int ms, bool& none) {
        if (!m_made) {
            m_made = true;
            m_output = m_make();
        }
        none = m_output == nullptr;
        return m_output != nullptr && m_output->play(hz, ms);
    }

private:
    AudioBeeper::OutputMaker m_make;
    std::unique_ptr<ToneOutput> m_output;
    bool m_made = false;
};

} // namespace

std::unique_ptr<ToneOutput> makeSinkOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
    }
    if (!format.isValid()) {
        return nullptr;
    }
    return std::make_unique<SinkOutput>(device, format);
}

QByteArray sineTone(const QAudioFormat& format, int hz, int ms) {
    const int rate = format.sampleRate();
    const int channels = std::max(1, format.channelCount());
    const int bytes = format.bytesPerSample();
    const qint64 frames = static_cast<qint64>(rate) * ms / 1000;
    const qint64 fade = std::min<qint64>(rate * 5 / 1000, frames / 2); // 5 ms each end
    QByteArray tone(static_cast<qsizetype>(frames * channels * bytes), Qt::Uninitialized);
    char* out = tone.data();
    for (qint64 i = 0; i < frames; ++i) {
        double gain = 0.3;
        if (fade > 0 && i < fade) {
            gain *= static_cast<double>(i) / fade;
        } else if (fade > 0 && frames - 1 - i < fade) {
            gain *= static_cast<double>(frames - 1 - i) / fade;
        }
        const double v = gain * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: {
                const auto s = static_cast<quint8>(128 + std::lround(v * 127));
                std::memcpy(out, &s, 1);
                break;
            }
            case QAudioFormat::Int16: {
                const auto s = static_cast<qint16>(std::lround(v * 32767));
                std::memcpy(out, &s, 2);
                break;
            }
            case QAudioFormat::Int32: {
                const auto s = static_cast<qint32>(std::lround(v * 2147483647.0));
                std::memcpy(out, &s, 4);
                break;
            }
            case QAudioFormat::Float: {
                const auto s = static_cast<float>(v);
                std::memcpy(out, &s, 4);
                break;
            }
            default:
                std::memset(out, 0, static_cast<size_t>(bytes));
            }
            out += bytes;
        }
    }
    return tone;
}

struct AudioBeeper::Impl {
    OutputMaker makeOutput;
    std::function<void()> fallback;
    QObject home; // on the thread that beeps: where a fallback is sounded
    QThread thread;
    ToneHost* host = nullptr; // lives on `thread`, deleted there as it ends
    bool noOutput = false;    // the first tone found none: the rest go to the fallback at once

    ToneHost* started() {
        if (host == nullptr) {
            thread.setObjectName(QStringLiteral("varnoli-sound"));
            host = new ToneHost(std::move(makeOutput));
            host->moveToThread(&thread);
            QObject::connect(&thread, &QThread::finished, host, &QObject::deleteLater);
            thread.start();
        }
        return host;
    }
};

AudioBeeper::AudioBeeper() : AudioBeeper(makeSinkOutput, [] { QApplication::beep(); }) {}

AudioBeeper::AudioBeeper(OutputMaker makeOutput, std::function<void()> fallback)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->makeOutput = std::move(makeOutput);
    m_impl->fallback = std::move(fallback);
}

AudioBeeper::~AudioBeeper() {
    // The host and its output go on the sound thread, before `home` can take no more calls.
    if (m_impl->host != nullptr) {
        m_impl->thread.quit();
        m_impl->thread.wait();
    }
}

void AudioBeeper::beep(int hz, int ms) {
    if (hz <= 0 || ms <= 0) {
        return;
    }
    hz = std::clamp(hz, 20, 20000);
    ms = std::min(ms, 5000);
    Impl* d = m_impl.get();
    if (d->noOutput) {
        d->fallback();
        return;
    }
    ToneHost* host = d->started();
    QMetaObject::invokeMethod(
        host,
        [d, host, hz, ms] {
            bool none = false;
            if (host->play(hz, ms, none)) {
                return;
            }
            QMetaObject::invokeMethod(
                &d->home,
                [d, none] {
                    d->noOutput = d->noOutput || none;
                    d->fallback();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace varnoli

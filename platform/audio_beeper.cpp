#include "platform/audio_beeper.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace varnoli {

// One sink and one buffer for the program's life, opened at the first beep; the tone of the
// last frequency and length is kept, since the meter asks for the same one every time.
struct AudioBeeper::Impl {
    bool probed = false;
    bool available = false;
    QAudioFormat format;
    QAudioSink* sink = nullptr; // owned here; QObject without parent
    QBuffer buffer;
    unsigned serial = 0; // counts beeps, so a late stop spares a newer one
    int toneHz = 0;
    int toneMs = 0;
    QByteArray tone;

    ~Impl() {
        if (sink) {
            sink->stop();
            delete sink;
        }
    }

    bool open() {
        if (probed) {
            return available;
        }
        probed = true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return false;
        }
        format.setSampleRate(48000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            format = device.preferredFormat();
        }
        if (!format.isValid()) {
            return false;
        }
        sink = new QAudioSink(device, format);
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [this](QAudio::State state) {
            // Played out: give the device back until the next beep.
            if (state == QAudio::IdleState) {
                QMetaObject::invokeMethod(
                    sink,
                    [this, s = serial] {
                        if (serial == s) {
                            sink->stop();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
        available = true;
        return true;
    }

    void makeTone(int hz, int ms) {
        if (hz == toneHz && ms == toneMs && !tone.isEmpty()) {
            return;
        }
        toneHz = hz;
        toneMs = ms;
        tone = sineTone(format, hz, ms);
    }
};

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

AudioBeeper::AudioBeeper() : m_impl(std::make_unique<Impl>()) {}

AudioBeeper::~AudioBeeper() = default;

void AudioBeeper::beep(int hz, int ms) {
    if (hz <= 0 || ms <= 0) {
        return;
    }
    hz = std::clamp(hz, 20, 20000);
    ms = std::min(ms, 5000);
    Impl& d = *m_impl;
    if (!d.open()) {
        QApplication::beep();
        return;
    }
    d.makeTone(hz, ms);
    // A beep still playing gives way to the new one.
    if (d.sink->state() != QAudio::StoppedState) {
        d.sink->stop();
    }
    d.buffer.close();
    d.buffer.setData(d.tone);
    d.buffer.open(QIODevice::ReadOnly);
    ++d.serial;
    d.sink->start(&d.buffer); // pull mode: returns at once
    if (d.sink->error() != QAudio::NoError) {
        QApplication::beep();
    }
}

} // namespace varnoli

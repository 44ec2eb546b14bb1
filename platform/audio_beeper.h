#pragma once

// The beep through Qt Multimedia. Built into the sound module, so that only a program that
// beeps loads the library.

#include "platform/services.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QAudioFormat;

namespace varnoli {

// The samples of a sine tone of `hz` for `ms` in `format`, at 30 % of full scale, faded in
// and out over 5 ms so that it starts and ends without a click.
QByteArray sineTone(const QAudioFormat& format, int hz, int ms);

// What sounds the tones, made and used on the sound thread only.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Starts the tone and returns at once; false when it cannot sound.
    virtual bool play(int hz, int ms) = 0;
};

// Through the default audio output; without one, QApplication::beep(). The output lives on a
// thread of its own, started at the first beep: opening a stream, feeding it and giving the
// device back wait for the sound server or wake up for the output's timer, and the thread that
// beeps, the window's, does none of that. It only hands the tone over, and wakes once more
// only when the tone has to sound as the system beep instead.
class AudioBeeper : public Beeper {
public:
    // `makeOutput` runs on the sound thread at the first tone; nullptr means no output, and
    // every tone then goes to `fallback`, on the thread that beeps.
    using OutputMaker = std::function<std::unique_ptr<ToneOutput>()>;

    AudioBeeper();
    AudioBeeper(OutputMaker makeOutput, std::function<void()> fallback);
    ~AudioBeeper() override;
    void beep(int hz, int ms) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The default audio output through a QAudioSink, or nullptr without a usable device.
std::unique_ptr<ToneOutput> makeSinkOutput();

} // namespace varnoli

#pragma once

// The beep through Qt Multimedia. Built into the sound module, so that only a program that
// beeps loads the library.

#include "platform/services.h"

#include <QByteArray>
#include <memory>

class QAudioFormat;

namespace varnoli {

// The samples of a sine tone of `hz` for `ms` in `format`, at 30 % of full scale, faded in
// and out over 5 ms so that it starts and ends without a click.
QByteArray sineTone(const QAudioFormat& format, int hz, int ms);

// Through the default audio output; without one, QApplication::beep().
class AudioBeeper : public Beeper {
public:
    AudioBeeper();
    ~AudioBeeper() override;
    void beep(int hz, int ms) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace varnoli

#pragma once

// Test doubles of the platform services and timers, for tests of every layer above.

#include "platform/notifier.h"
#include "platform/services.h"
#include "platform/timers.h"

#include <QStringList>
#include <deque>
#include <utility>
#include <vector>

namespace varnoli {

// A timer that only fires when told to.
class FakeTimerSource : public TimerSource {
    Q_OBJECT
public:
    using TimerSource::TimerSource;
    bool start(int periodMs) override {
        ++m_starts;
        m_period = periodMs;
        m_due = 0;
        m_active = periodMs > 0;
        return m_active;
    }
    void stop() override {
        m_active = false;
        m_due = 0;
    }
    bool isActive() const override { return m_active; }
    void deliverDue() override { fire(0); }

    int period() const { return m_period; }
    int starts() const { return m_starts; }
    // Emits timeout() for the expiries stall() left due, then n times more, while active (a
    // catch-up delivers several in a row).
    void fire(int n = 1) {
        n += std::exchange(m_due, 0);
        for (int i = 0; i < n && m_active; ++i) {
            emit timeout();
        }
    }
    // n expiries fall due while the event loop is busy elsewhere: the next fire() or
    // deliverDue() delivers them.
    void stall(int n) {
        if (m_active) {
            m_due += n;
        }
    }

private:
    int m_period = 0;
    int m_starts = 0;
    int m_due = 0;
    bool m_active = false;
};

// Records every box and answers questions from a script (then with `defaultAnswer`).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Information, Warning, Question };
    struct Shown {
        Kind kind;
        QString text;
        QWidget* owner;
    };

    void information(QWidget* owner, const QString& text) override {
        m_shown.push_back({Kind::Information, text, owner});
    }
    void warning(QWidget* owner, const QString& text) override {
        m_shown.push_back({Kind::Warning, text, owner});
    }
    [[nodiscard]] Answer question(QWidget* owner, const QString& text) override {
        m_shown.push_back({Kind::Question, text, owner});
        if (m_answers.empty()) {
            return m_defaultAnswer;
        }
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    void answerNext(bool yes) { m_answers.push_back(yes ? Answer::Yes : Answer::No); }
    void answerNext(Answer answer) { m_answers.push_back(answer); }
    void setDefaultAnswer(bool yes) { m_defaultAnswer = yes ? Answer::Yes : Answer::No; }
    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList texts() const {
        QStringList list;
        for (const Shown& s : m_shown) {
            list << s.text;
        }
        return list;
    }
    void clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
    std::deque<Answer> m_answers;
    Answer m_defaultAnswer = Answer::No;
};

class RecordingBeeper : public Beeper {
public:
    void beep(int hz, int ms) override { m_beeps.emplace_back(hz, ms); }
    const std::vector<std::pair<int, int>>& beeps() const { return m_beeps; }
    void clear() { m_beeps.clear(); }

private:
    std::vector<std::pair<int, int>> m_beeps;
};

class RecordingViewer : public Viewer {
public:
    void openInViewer(const QString& path) override { m_opened << path; }
    const QStringList& opened() const { return m_opened; }

private:
    QStringList m_opened;
};

// Returns the scripted choices in turn, then nothing (as if cancelled).
class ScriptedFileChooser : public FileChooser {
public:
    std::optional<QString> chooseOpenFile(QWidget*, const QString& current) override {
        ++m_calls;
        m_lastCurrent = current;
        if (m_choices.empty()) {
            return std::nullopt;
        }
        const Choice choice = m_choices.front();
        m_choices.pop_front();
        if (!choice.chosen) {
            return std::nullopt;
        }
        return choice.path;
    }
    void chooseNext(const std::optional<QString>& choice) {
        m_choices.push_back({choice.has_value(), choice.value_or(QString())});
    }
    int calls() const { return m_calls; }
    // The file the last dialog opened at.
    QString lastCurrent() const { return m_lastCurrent; }

private:
    struct Choice {
        bool chosen;
        QString path;
    };
    std::deque<Choice> m_choices;
    int m_calls = 0;
    QString m_lastCurrent;
};

// A notification service that records what it was given and answers as told: at once, or
// only when answer() is called.
class RecordingNotifier : public Notifier {
public:
    struct Notice {
        QString summary;
        QString body;
    };
    void notify(const QString& summary, const QString& body,
                std::function<void(bool shown)> done) override {
        m_notices.push_back({summary, body});
        if (m_answerAtOnce) {
            done(m_available);
        } else {
            m_waiting.push_back(std::move(done));
        }
    }
    // Whether a service is there to show the notices.
    void setAvailable(bool available) { m_available = available; }
    void answerLater() { m_answerAtOnce = false; }
    void answer() {
        for (auto& done : std::exchange(m_waiting, {})) {
            done(m_available);
        }
    }
    const std::vector<Notice>& notices() const { return m_notices; }

private:
    std::vector<Notice> m_notices;
    std::vector<std::function<void(bool)>> m_waiting;
    bool m_available = true;
    bool m_answerAtOnce = true;
};

} // namespace varnoli

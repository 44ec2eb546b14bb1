#pragma once

// The small services of the old system behind interfaces, so tests can answer them without a
// screen or sound (fakes in testing/fakes.h): message boxes, the beep, the log viewer and the
// open-file dialog.

#include "engine/export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace varnoli {

// What came of a question. A box closed without a button (by the program's end) or never
// shown is Unanswered, which is no "No": no bool, so that it cannot be read as one.
enum class Answer { Yes, No, Unanswered };

// Modal message boxes with an empty title and the owner given.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void information(QWidget* owner, const QString& text) = 0; // info icon, OK
    virtual void warning(QWidget* owner, const QString& text) = 0;     // exclamation, OK
    [[nodiscard]] virtual Answer question(QWidget* owner, const QString& text) = 0; // Yes / No
};

class VARNOLI_CORE_EXPORT QtMessageBoxes : public MessageBoxes {
public:
    void information(QWidget* owner, const QString& text) override;
    void warning(QWidget* owner, const QString& text) override;
    [[nodiscard]] Answer question(QWidget* owner, const QString& text) override;
};

// A short sine tone; returns at once, never blocks the user-interface thread.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep(int hz, int ms) = 0;
};

// Through the default audio output, from the sound module loaded at the first beep; without
// the module or an audio device, QApplication::beep().
class VARNOLI_CORE_EXPORT ModuleBeeper : public Beeper {
public:
    ModuleBeeper();
    ~ModuleBeeper() override;
    void beep(int hz, int ms) override;

private:
    std::unique_ptr<Beeper> m_loaded;
    bool m_tried = false;
};

// Opens a file with the desktop's viewer, asynchronously; the result is ignored.
class Viewer {
public:
    virtual ~Viewer() = default;
    virtual void openInViewer(const QString& path) = 0;
};

class VARNOLI_CORE_EXPORT DesktopViewer : public Viewer {
public:
    void openInViewer(const QString& path) override;
};

// The open-file dialog: the chosen full path, nothing when cancelled. It opens in the folder of
// `current` (a full path) with that file selected.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QString> chooseOpenFile(QWidget* parent, const QString& current) = 0;
};

// No title, no filter.
class VARNOLI_CORE_EXPORT QtFileChooser : public FileChooser {
public:
    std::optional<QString> chooseOpenFile(QWidget* parent, const QString& current) override;
};

} // namespace varnoli

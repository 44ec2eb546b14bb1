#include "platform/services.h"

#include "platform/modules.h"
#include "platform/template_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace varnoli {

namespace {

// The button pressed; NoButton when the box was closed without one.
QMessageBox::StandardButton showBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString(), text, buttons, owner);
    setFrameTitle(&box, QString());
    box.setDefaultButton(defaultButton);
    // German whether or not Qt's translations are installed.
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "&Ja"}, {QMessageBox::No, "&Nein"}};
    for (const auto& [which, name] : names) {
        if (QAbstractButton* button = box.button(which)) {
            button->setText(QString::fromUtf8(name));
        }
    }
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // exec() gives the escape button's value also for a box that reject() closed.
    QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
}

} // namespace

void QtMessageBoxes::information(QWidget* owner, const QString& text) {
    showBox(owner, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBoxes::warning(QWidget* owner, const QString& text) {
    showBox(owner, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

Answer QtMessageBoxes::question(QWidget* owner, const QString& text) {
    switch (showBox(owner, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Unanswered;
    }
}

ModuleBeeper::ModuleBeeper() = default;

ModuleBeeper::~ModuleBeeper() = default;

void ModuleBeeper::beep(int hz, int ms) {
    if (!m_tried) {
        m_tried = true;
        if (SoundPlugin* module = soundModule()) {
            m_loaded.reset(module->makeBeeper());
        }
    }
    if (m_loaded) {
        m_loaded->beep(hz, ms);
    } else if (hz > 0 && ms > 0) {
        QApplication::beep();
    }
}

void DesktopViewer::openInViewer(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    // A relative name would make a relative URL, which the viewer resolves somewhere else.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

std::optional<QString> QtFileChooser::chooseOpenFile(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent);
    setFrameTitle(&dialog, QString());
    // No title of the program's own, but a screen reader names the window by what it is for.
    dialog.setAccessibleName(QStringLiteral("Logdatei auswählen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name typed in may be a log still to be created.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!current.isEmpty()) {
        const QFileInfo file(current);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) {
        return std::nullopt;
    }
    return files.first();
}

} // namespace varnoli

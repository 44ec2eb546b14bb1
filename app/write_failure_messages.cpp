/*
 * Turns reports about failed writes into German warning boxes for the owner window. A failed write
 * first passes a filter held in m_shown, then gets a text by kind: log and journal messages also
 * say what becomes of the data, the rest name just file and reason. Set-aside notices bypass that
 * filter, so each one is shown.
 */
#include "app/write_failure_messages.h"

#include "platform/services.h"
#include "store/verified_write.h"

#include <QFileInfo>

namespace varnoli {

WriteFailureMessages::WriteFailureMessages(MessageBoxes& boxes, QWidget* owner)
    : m_boxes(boxes), m_owner(owner) {}

void WriteFailureMessages::writeFailed(FileKind kind, const QString& path, int error) {
    // The path is not part of the key: error 28 on two files of one kind gives one box, error 13
    // afterwards another. Inserting before the box opens also drops a repeat arriving meanwhile.
    if (!m_shown.insert({kind, error}).second) {
        return;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString reason = writeErrorReason(error);
    if (kind == FileKind::Log) {
        m_boxes.warning(
            m_owner, QStringLiteral("Der Eintrag konnte nicht in die Logdatei %1 geschrieben "
                                    "werden: %2. Er bleibt im Speicher und wird mit dem nächsten "
                                    "Eintrag geschrieben.")
                         .arg(file, reason));
        return;
    }
    if (kind == FileKind::Journal) {
        m_boxes.warning(
            m_owner, QStringLiteral("Der Stand des laufenden Gesprächs konnte nicht in der Datei "
                                    "%1 gesichert werden: %2. Wird Varnoli jetzt nicht "
                                    "ordentlich beendet, fehlt das Gespräch beim nächsten Start "
                                    "ganz oder ab dem zuletzt gesicherten Stand.")
                         .arg(file, reason));
        return;
    }
    // The two-argument arg() substitutes in one pass, so a "%2" inside the path stays as it is.
    m_boxes.warning(
        m_owner,
        QStringLiteral("Die Datei %1 konnte nicht gespeichert werden: %2.").arg(file, reason));
}

void WriteFailureMessages::setAside(FileKind kind, const QString& path, const QString& asidePath) {
    static_cast<void>(kind); // only the log's side files are set aside
    const QString log = QFileInfo(path).absoluteFilePath();
    m_boxes.warning(
        m_owner,
        QStringLiteral("Ein unterbrochener Eintrag in die Logdatei %1 ließ sich nicht nachholen, "
                       "da sich die Logdatei seither geändert hat. Er fehlt in ihr und liegt "
                       "unverändert in %2.")
            .arg(log, QFileInfo(asidePath).absoluteFilePath()));
}

} // namespace varnoli

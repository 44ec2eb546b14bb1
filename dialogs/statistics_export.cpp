#include "dialogs/statistics_export.h"

#include "platform/services.h"
#include "store/csv_export.h"

#include <QFileDialog>
#include <QFileInfo>

namespace varnoli {

QString withCsvSuffix(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QStringLiteral(".csv");
}

namespace {

QString askForFile(QWidget* parent, const QString& suggestedName) {
    QFileDialog dialog(parent, QStringLiteral("Exportieren"), suggestedName,
                       QStringLiteral("CSV-Dateien (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds it itself, so that it asks before replacing the file of that name.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

void exportCsvFile(QWidget* parent, const QByteArray& csv, const QString& suggestedName,
                   const SaveFileChooser& choose, MessageBoxes* messages) {
    const QString path =
        withCsvSuffix(choose ? choose(suggestedName) : askForFile(parent, suggestedName));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!saveCsvFile(path, csv, error) && messages != nullptr) {
        messages->warning(parent, error);
    }
}

} // namespace varnoli

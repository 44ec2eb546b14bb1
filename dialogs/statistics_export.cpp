/*
 * Asks for a path, completes it and writes the bytes there, passing on the error text of a failed
 * write if messages is given.
 */
#include "dialogs/statistics_export.h"

#include "platform/services.h"
#include "store/csv_export.h"

#include <QFileDialog>
#include <QFileInfo>

namespace varnoli {

void exportCsvFile(QWidget* parent, const QByteArray& csv, const QString& suggestedName,
                   const SaveFileChooser& choose, MessageBoxes* messages) {
    QString path =
        choose ? choose(suggestedName)
               : QFileDialog::getSaveFileName(parent, QStringLiteral("Exportieren"), suggestedName,
                                              QStringLiteral("CSV-Dateien (*.csv)"));
    // An empty path means no file was chosen; returning before the suffix step keeps ".csv" from
    // becoming the whole name.
    if (path.isEmpty()) {
        return;
    }
    // The filter offers CSV files; a name typed without an extension means one.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".csv");
    }
    QString error;
    if (!saveCsvFile(path, csv, error) && messages != nullptr) {
        messages->warning(parent, error);
    }
}

} // namespace varnoli

#include "dialogs/statistics_export.h"

#include "platform/services.h"
#include "store/csv_export.h"

#include <QFileDialog>

namespace varnoli {

void exportCsvFile(QWidget* parent, const QByteArray& csv, const QString& suggestedName,
                   const SaveFileChooser& choose, MessageBoxes* messages) {
    const QString path =
        choose ? choose(suggestedName)
               : QFileDialog::getSaveFileName(parent, QStringLiteral("Exportieren"), suggestedName,
                                              QStringLiteral("CSV-Dateien (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!saveCsvFile(path, csv, error) && messages != nullptr) {
        messages->warning(parent, error);
    }
}

} // namespace varnoli

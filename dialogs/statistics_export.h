#pragma once

// The CSV export of "Auswertung": the file's name asked for, the bytes written, a failure
// told.

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace varnoli {

class MessageBoxes;

// Given the suggested name, the chosen path or empty (tests answer instead of the dialog).
using SaveFileChooser = std::function<QString(const QString& suggestedName)>;

// Asks for the file (choose, or the save dialog if it is empty; ".csv" added to a name
// without an extension) and writes csv there; a failure reaches messages.
void exportCsvFile(QWidget* parent, const QByteArray& csv, const QString& suggestedName,
                   const SaveFileChooser& choose, MessageBoxes* messages);

} // namespace varnoli

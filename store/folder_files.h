#pragma once

// Folder work every file of the program needs: finding files by name, removing what killed
// writes left, removing a file for good and moving a defective one aside.

#include <QDir>
#include <QString>
#include <QStringList>

namespace varnoli {

inline constexpr const char* kDefectSuffix = ".defekt";

// The names of the files in the folder that match one of the patterns ("*" for any run of
// characters, case not counting).
QStringList filesMatching(const QString& dir, const QStringList& patterns, QDir::SortFlags sort);

// Removes what a kill during a verified write of a journal or a side file left in the
// folder: "<name>.lauf.<random>~" and "<name>.neu.<random>~", never renamed into place.
void removeLeftTemporaries(const QString& dir);

// Removes the file and syncs its folder; true when it is gone.
bool removeSyncing(const QString& path);
// Renames the file to "<path>.defekt" (or "<path>.defekt.1", ... when that is taken), never
// over another file. The new path, or an empty string when it stayed where it was.
QString moveAside(const QString& path);

} // namespace varnoli

#pragma once

#include "engine/export.h"

#include <QString>

namespace varnoli {

// The program's own files besides the log.
inline constexpr const char* kProfileFileName = "varnoli.ini";
inline constexpr const char* kAddressFileName = "adressen.dat";
inline constexpr const char* kTariffFileName = "tarife.dat";
// A folder holding this file (or the profile, or the default log) is a portable copy: the
// program keeps its files beside the executable. The build puts one beside what it builds.
inline constexpr const char* kPortableMarkerFileName = "varnoli.portable";
inline constexpr const char* kDefaultLogFileName = "varnoli.log";

// Where the program looks for its files. Every field left empty means "the real one";
// tests point them at temporary folders.
struct Places {
    QString executableDir; // the folder of the running executable
    QString dataDir;       // the per-user folder, $XDG_DATA_HOME/varnoli
    QString currentDir;    // what relative names are resolved against
};

// Replaces the places for the rest of the process (tests); Places{} restores the real ones.
VARNOLI_CORE_EXPORT void setPlaces(const Places& places);

// The folder the program writes its log into and creates its profile and new data files in,
// without a trailing slash. $VARNOLI_PROGRAM_DIR when set and non-empty (created if
// missing); otherwise the executable's folder when it is a portable copy; otherwise the
// per-user data folder, created with mode 0700 on first use.
VARNOLI_CORE_EXPORT QString programDirectory();

// programDirectory() joined with a bare file name.
QString inProgramDirectory(const QString& name);

// The name itself when a file of that name can be opened for reading (relative names are
// taken from the current directory), else the name beside the program.
VARNOLI_CORE_EXPORT QString findBesideProgram(const QString& name);

// Where a data file ("tarife.dat", "adressen.dat") is read from and written back to: the
// current directory when it holds one that can be read, else the program directory.
VARNOLI_CORE_EXPORT QString findDataFile(const QString& name);

} // namespace varnoli

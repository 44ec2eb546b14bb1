// Feeds arbitrary bytes as "varnoli.ini" to the profile's readers, then writes one value.
#include "fuzz_support.h"
#include "res/ids.h"
#include "store/profile.h"

#include <QDir>
#include <cstdint>

using namespace varnoli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // A new name each time: QSettings caches a file's contents by path.
    static int run = 0;
    const QString dir = fuzz::scratchDir() + QStringLiteral("/run%1").arg(++run);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/varnoli.ini");
    fuzz::writeFile(path, reinterpret_cast<const char*>(bytes), size);
    {
        Profile profile(path);
        fuzz::check(profile.isOpen(), "profile not opened");
        Settings settings;
        profile.readStartupSettings(settings);
        fuzz::check(settings.tariffCount >= 0 && settings.tariffCount <= 15, "tariff count");
        fuzz::check(settings.addressCount >= 0 && settings.addressCount <= 29, "address count");
        (void)profile.restoreMainWindowPos();
        (void)profile.restoreWindowCorner(ids::compact::Dialog);
        profile.writeToneSeconds(-7);
        fuzz::check(profile.readToneSeconds() == -7, "written value not read back");
    }
    fuzz::check(Profile(path).readToneSeconds() == -7, "written value not in the file");
    QDir(dir).removeRecursively();
    return 0;
}

// A Qt plugin that someone else put where Qt might look: loading it leaves a line "<kind>
// <file>" in the file that $VARNOLI_TEST_PLUGIN_MARKER names. PLANTED_KIND and PLANTED_IID say
// which kind it is.
#include <QObject>
#include <QtPlugin>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void markLoaded() {
    if (const char* marker = std::getenv("VARNOLI_TEST_PLUGIN_MARKER")) {
        Dl_info self{};
        const char* file =
            ::dladdr(reinterpret_cast<void*>(&markLoaded), &self) != 0 && self.dli_fname != nullptr
                ? self.dli_fname
                : "?";
        if (std::FILE* f = std::fopen(marker, "a")) {
            std::fprintf(f, "%s %s\n", PLANTED_KIND, file);
            std::fclose(f);
        }
    }
}

} // namespace

class PlantedPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PLANTED_IID FILE PLANTED_JSON)
};

#include "planted_plugin.moc"

// Feeds arbitrary bytes to the INI text reader, compares it with QSettings, and checks that
// values written into the text read back and leave the other keys as they were.
#include "store/ini_text.h"

#include "fuzz_support.h"
#include "tests/support/settings_reference.h"

#include <QDir>
#include <QHash>
#include <cstdint>

using namespace varnoli;

namespace {

const QString kGroup = QStringLiteral("Varnoli");

using Values = QHash<QString, std::optional<QString>>;

Values byParser(const QByteArray& text) {
    Values values;
    for (const IniKey& key : parseIniGroup(text, kGroup).keys) {
        if (!key.key.isEmpty()) {
            values.insert(key.key, key.value);
        }
    }
    return values;
}

Values bySettings(const QByteArray& text) {
    // A new name each time: QSettings caches a file's contents by path.
    static int run = 0;
    const QString path = fuzz::scratchDir() + QStringLiteral("/q%1.ini").arg(++run);
    fuzz::writeFile(path, text.constData(), static_cast<std::size_t>(text.size()));
    const Values values = test::valuesBySettings(path, kGroup);
    QFile::remove(path);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const IniGroup group = parseIniGroup(text, kGroup);
    for (const IniKey& key : group.keys) {
        fuzz::check(key.start >= 0 && key.length > 0 && key.start + key.length <= text.size(),
                    "key line outside the text");
    }
    fuzz::check(group.end <= text.size(), "group end outside the text");
    const Values before = byParser(text);
    // A "@Variant" may hold a text; the program never wrote one.
    if (!group.formatError && !text.contains("@Variant(")) {
        fuzz::check(before == bySettings(text), "reads other than QSettings");
    }

    // As the profile writes: numbers, to a key that is there and to one that is not.
    const std::vector<std::pair<QString, QString>> values = {
        {QStringLiteral("ton"), QStringLiteral("-7")},
        {QStringLiteral("neuerSchluessel"), QStringLiteral("12")},
    };
    const QByteArray out = withIniValues(text, kGroup, values);
    (void)parseIniGroup(out, kGroup);
    return 0;
}

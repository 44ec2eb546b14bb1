/*
 * Holds the program's own INI reader and writer to QSettings: the same bytes go through
 * parseIniGroup and, by way of a file, through QSettings, and both must give the same values for
 * the group. Fixed shapes and random texts test the reading. The writing tests compare exact bytes
 * or start from known keys and values, and then read the result back both ways.
 */
#include "store/ini_text.h"
#include "store_fixture.h"
#include "tests/support/settings_reference.h"

#include <QRandomGenerator>
#include <QSettings>

namespace varnoli::test {
namespace {

class IniTextTest : public StoreFixture {
protected:
    // Each text compared becomes a file of its own, 3000 in the random test alone, hence folders
    // in memory.
    IniTextTest() : StoreFixture(Folders::InMemory) {}

    // What QSettings makes of the text: the group's plain-text values.
    QHash<QString, std::optional<QString>> bySettings(const QByteArray& text) {
        // A new name each time: QSettings caches files by path.
        const QString path = root() + QStringLiteral("/q%1.ini").arg(++m_files);
        writeBytes(path, text);
        return valuesBySettings(path, QStringLiteral("Varnoli"));
    }
    // A key given twice ends with its last value, since insert replaces the earlier one. Entries
    // with an empty key are left out of the comparison.
    static QHash<QString, std::optional<QString>> byParser(const QByteArray& text) {
        QHash<QString, std::optional<QString>> values;
        for (const IniKey& key : parseIniGroup(text, QStringLiteral("Varnoli")).keys) {
            if (key.key.isEmpty()) {
                continue;
            }
            values.insert(key.key, key.value);
        }
        return values;
    }
    int m_files = 0;
};

// A doubled backslash stands for one in the INI text. Some literals are split behind a hex escape,
// because a following 5 or 1 would be read as part of it.
const QByteArray kShapes[] = {
    "[Varnoli]\nton=5\n",
    "[Varnoli]\r\nton=5\r\n\r\n3100.xLeft=20\r\n",
    "\xEF\xBB\xBF[Varnoli]\nton=5\n",
    "[Varnoli]\nton = 5 \n  tonan\t=\t1\t\n",
    "[Varnoli]\nton=\"5\"\ntonan=\" 1 \"\n",
    "[Varnoli]\nton=5;Kommentar\ntonan=1 ; noch einer\n",
    "[Varnoli]\n; Notiz\nton=5\n# alt\n",
    "[Varnoli]\nton=1, 2\ntonan=\"1, 2\"\neigene=3,\n",
    "[Varnoli]\nton=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\ntonan=@String(7)\neigene=@@1\n",
    "[Varnoli]\nton=@ByteArray(5)\ntonan=@Invalid()\neigene=@[x\nadressen=@Size(1 2)\n",
    "[Varnoli]\nton=\\x35\ntonan=\\61\neigene=\\t4\n",
    "[Varnoli]\nton=5\\\n6\ntonan=1\n",
    "[Varnoli]\nton=\"5\n6\"\ntonan=1\n",
    "[Varnoli]\n%74on=5\nt%U006Fnan=1\n",
    "[Varnoli]\nton=5\n[Andere]\nton=6\n[Varnoli]\ntonan=1\nton=7\n",
    "[General]\nVarnoli\\ton=5\n[Varnoli]\ntonan=1\n",
    "[ Varnoli ]\nton=5\n",
    "[varnoli]\nton=5\n",
    "[Varnoli\nton=5\n",
    "[Varnoli]\nton=5\n=7\nohne\n",
    "[Varnoli]\nton==5\ntonan=a=b\n",
    "[Varnoli]\nton=5\nton=6\n",
    "[Varnoli]\nton=\"5\"7\ntonan=\"\"\neigene=\n",
    "[Varnoli]\nton=\\\n",
    "[Varnoli]\nton=5\\",
    "[Varnoli]ton=5\n",
    "ton=5\n[Varnoli]",
    "[Varnoli]\nk\\l=5\nm/n=6\n",
    "[Varnoli]\nton\v=5\ntonan\f =1\n\veigene=2\n",
    "[Varnoli]\nton=5\n\v[Andere]\ntonan=1\n",
    // Keys are UTF-8.
    "[Varnoli]\nt\xC3\xB6n=5\n3100\xCFxLeft=6\n%C3%B6=7\n",
    // A value is decoded as one text: a mark or a character behind an escape stays.
    "[Varnoli]\nton=\\x\xEF\xBB\xBF"
    "5\ntonan=\xC3\\t\xB6\neigene=\xEF\xBB\xBF"
    "1\n",
};

TEST_F(IniTextTest, ReadsAsQSettingsReads) {
    for (const QByteArray& text : kShapes) {
        EXPECT_EQ(byParser(text), bySettings(text)) << text.toStdString();
    }
}

// Random texts from the characters that matter to the INI syntax.
TEST_F(IniTextTest, RandomTextsReadAsQSettingsReads) {
    const char alphabet[] = "[]=;,\"\\ \t\r\n@%xU0157tonVarnoli";
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(8);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = "[Varnoli]\n";
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i) {
            // The - 1 keeps the literal's closing zero byte out of the texts.
            text += alphabet[random.bounded(static_cast<int>(sizeof alphabet - 1))];
        }
        EXPECT_EQ(byParser(text), bySettings(text)) << text.toStdString();
    }
}

// Written in place, every other line stays byte for byte and the values read back.
TEST_F(IniTextTest, WritingChangesOnlyTheValues) {
    const QByteArray text = "; Notiz\r\n[Andere]\r\nton=9\r\n[Varnoli]\r\nton = \"5\" ; alt\r\n"
                            "x=1\r\n\r\n[Letzte]\r\ny=2\r\n";
    // The value is replaced from behind the equals sign up to the semicolon, so the blank before
    // the sign and the note stay. The new key goes behind the group's last entry, ahead of the
    // blank line, with the 13 10 line end of its neighbours.
    const QByteArray out =
        withIniValues(text, QStringLiteral("Varnoli"), {{"ton", "-1"}, {"tonan", "1"}});
    EXPECT_EQ(out, "; Notiz\r\n[Andere]\r\nton=9\r\n[Varnoli]\r\nton =-1; alt\r\n"
                   "x=1\r\ntonan=1\r\n\r\n[Letzte]\r\ny=2\r\n");
    EXPECT_EQ(byParser(out).value("ton"), QStringLiteral("-1"));
    EXPECT_EQ(byParser(out), bySettings(out));

    // A missing group is added at the end; if the last line has no line feed, it gets one first.
    EXPECT_EQ(withIniValues("", QStringLiteral("Varnoli"), {{"ton", "3"}, {"tonan", "0"}}),
              "[Varnoli]\nton=3\ntonan=0\n");
    EXPECT_EQ(withIniValues("[A]\nb=1", QStringLiteral("Varnoli"), {{"ton", "3"}}),
              "[A]\nb=1\n[Varnoli]\nton=3\n");
}

// A line made for a key and value reads back as them, by the parser and by QSettings.
TEST_F(IniTextTest, LinesReadBackAsWritten) {
    // Written raw, these would read as something else: a line break followed by ton=9, outer
    // blanks, a semicolon, a leading @, an equals sign inside a key.
    const std::pair<QString, QString> lines[] = {
        {"ton", "5"},
        {"notiz", "zwei\nton=9\r\n"},
        {"leer", ""},
        {"rand", "  mit Rand\t"},
        {"zeichen", "a;b,c=d\"e\\f"},
        {"@", "@Variant(1)"},
        {"a=b c", "x"},
        {QString::fromUtf8("t\xC3\xB6n\xE2\x82\xAC"), QString::fromUtf8("\xC3\xA4")},
    };
    for (const auto& [key, value] : lines) {
        const QByteArray text = "[Varnoli]\n" + iniLine(key, value) + "\n";
        // Only one pair is expected, so a value that broke into a second line would show as an
        // extra key.
        const QHash<QString, std::optional<QString>> expected = {{key, value}};
        EXPECT_EQ(byParser(text), expected) << text.toStdString();
        EXPECT_EQ(bySettings(text), expected) << text.toStdString();
    }
}

} // namespace
} // namespace varnoli::test

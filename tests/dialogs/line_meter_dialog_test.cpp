/*
 * Tests the line meter settings twice, first as plain parsing and then through the dialog.
 * parseLineSettings gets a source, a zone for unknown numbers and four typed texts, and gives
 * either LineSettings or a LineRefusal naming the field and a German hint. The dialog tests work
 * on the real widgets: they set texts and buttons, call accept() and read back the hint, the
 * status line and settings(). A refused accept() leaves the dialog open, so the same dialog can be
 * corrected and accepted afterwards.
 */
#include "dialogs/line_meter_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QUrl>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

using F = LineField;

LineTexts texts(const char* host, const char* port, const char* own, const char* area) {
    return {QString::fromUtf8(host), QString::fromUtf8(port), QString::fromUtf8(own),
            QString::fromUtf8(area)};
}

TEST(LineMeterInput, BadValuesAreRefusedWithAHintForTheirField) {
    struct Case {
        LineSource source;
        LineTexts input;
        F field;
        const char* hintStart;
    };
    // Which checks run depends on the source. The Modem row has an empty host and port and is
    // still refused for its own numbers, so the router fields must be skipped there. The area code
    // is checked even for Off. Port 0 and 65536 are the first values outside 1 to 65535 on either
    // side.
    const Case cases[] = {
        {LineSource::CallMonitor, texts("", "1012", "", ""), F::Host, "Rechner: "},
        {LineSource::CallMonitor, texts("fritz box", "1012", "", ""), F::Host, "Rechner: "},
        {LineSource::CallMonitor, texts("%s;reboot", "1012", "", ""), F::Host, "Rechner: "},
        {LineSource::CallMonitor, texts("fritz.box", "0", "", ""), F::Port, "Port: "},
        {LineSource::CallMonitor, texts("fritz.box", "65536", "", ""), F::Port, "Port: "},
        {LineSource::CallMonitor, texts("fritz.box", "zwölf", "", ""), F::Port, "Port: "},
        {LineSource::Modem, texts("", "", "12a", ""), F::OwnNumbers, "Eigene Nummern: "},
        {LineSource::Off, texts("", "", "", "0049"), F::AreaCode, "Eigene Vorwahl: "},
        {LineSource::Off, texts("", "", "", "07 11"), F::AreaCode, "Eigene Vorwahl: "},
    };
    for (const Case& c : cases) {
        const auto result = parseLineSettings(c.source, TariffZone::Fern, c.input);
        // get_if gives null when the variant holds LineSettings, that is, when a bad value was
        // accepted. The ASSERT then ends the test before the null pointer is read.
        const auto* refusal = std::get_if<LineRefusal>(&result);
        ASSERT_NE(refusal, nullptr) << c.hintStart;
        EXPECT_EQ(refusal->field, c.field) << c.hintStart;
        EXPECT_TRUE(refusal->hint.startsWith(QString::fromUtf8(c.hintStart)))
            << refusal->hint.toStdString();
    }
}

TEST(LineMeterInput, GoodValuesAreTakenAndHostAndPortMatterOnlyForTheRouter) {
    auto result = parseLineSettings(LineSource::CallMonitor, TariffZone::Region50,
                                    texts(" 192.168.178.1 ", "1012", "12345, 11", "0711"));
    ASSERT_TRUE(std::holds_alternative<LineSettings>(result));
    // The port is not set here because the default, 1012, equals the typed one. The blanks around
    // the host are dropped, while the blank inside "12345, 11" stays as typed.
    LineSettings expected;
    expected.source = LineSource::CallMonitor;
    expected.host = QStringLiteral("192.168.178.1");
    expected.ownNumbers = QStringLiteral("12345, 11");
    expected.areaCode = QStringLiteral("0711");
    expected.unknownZone = TariffZone::Region50;
    EXPECT_EQ(std::get<LineSettings>(result), expected);
    // The modem needs no host: a bad one left in the field keeps the default.
    result = parseLineSettings(LineSource::Modem, TariffZone::Fern, texts("", "x", "", ""));
    ASSERT_TRUE(std::holds_alternative<LineSettings>(result));
    EXPECT_EQ(std::get<LineSettings>(result).host, QStringLiteral("fritz.box"));
    EXPECT_EQ(std::get<LineSettings>(result).port, 1012);
}

TEST(LineMeterDialogTest, ShowsTheSettingsAndTheStatusAndReturnsWhatWasChosen) {
    LineSettings settings;
    QString status;
    // The dialog asks this function for the status, and the capture by reference lets it see the
    // later assignment to `status`. An empty status is shown as "aus".
    LineMeterDialog dialog(
        settings, [&status] { return status; }, nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.sourceButton(LineSource::Off)->isChecked());
    EXPECT_EQ(dialog.field(F::Host)->text(), "fritz.box");
    EXPECT_EQ(dialog.field(F::Port)->text(), "1012");
    EXPECT_FALSE(dialog.field(F::Host)->isEnabled());
    EXPECT_EQ(dialog.unknownKind()->currentText(), "Fern");
    EXPECT_EQ(dialog.statusText(), "Zustand: aus");
    status = QStringLiteral("keine Verbindung, neuer Versuch in 8 s");
    // A changed status reaches the line only when the dialog asks for it again.
    dialog.refreshStatus();
    EXPECT_EQ(dialog.statusText(), "Zustand: keine Verbindung, neuer Versuch in 8 s");

    dialog.sourceButton(LineSource::CallMonitor)->setChecked(true);
    EXPECT_TRUE(dialog.field(F::Host)->isEnabled());
    // The state shown is the running source's, so the line says the choice waits for "OK".
    EXPECT_EQ(dialog.statusText(), "Zustand: keine Verbindung, neuer Versuch in 8 s (die neue "
                                   "Wahl gilt ab „OK“)");
    // 99999 is above 65535, so accept() must keep the dialog open and put the hint on the port
    // field, also as its accessible description.
    dialog.field(F::Port)->setText("99999");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.hint().startsWith("Port: "));
    EXPECT_EQ(dialog.field(F::Port)->accessibleDescription(), dialog.hint());
    // Focus can only be seen in an active window, and some test platforms never activate one.
    EXPECT_TRUE(dialog.field(F::Port)->hasFocus() || !dialog.isActiveWindow());
    dialog.field(F::Port)->setText("1012");
    dialog.field(F::AreaCode)->setText("0711");
    dialog.unknownKind()->setCurrentIndex(2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.settings().source, LineSource::CallMonitor);
    EXPECT_EQ(dialog.settings().areaCode, "0711");
    EXPECT_EQ(dialog.settings().unknownZone, TariffZone::Region200);
}

TEST(LineMeterDialogTest, HelpButtonAndF1ShowItsPageAndLeaveItOpen) {
    QWidget main;
    HelpSystem help;
    ASSERT_TRUE(help.setUp(&main));
    LineMeterDialog dialog(LineSettings{}, {}, &help);
    dialog.show();
    // helpPageForPanel gives the page without its scheme, while currentPage() is compared as a
    // full qrc URL.
    const QUrl page(QStringLiteral("qrc") + helpPageForPanel(kLineMeterHelpPanel));
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Hilfe") {
            button->click();
        }
    }
    ASSERT_NE(help.window(), nullptr);
    EXPECT_EQ(help.window()->currentPage(), page);
    // Help is closed and set up anew, so that F1 has to open the page itself and cannot pass on
    // what the button left.
    help.close();
    ASSERT_TRUE(help.setUp(&main));
    for (auto* shortcut : dialog.findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(Qt::Key_F1)) {
            // The signal is emitted directly because a real F1 key press would reach the shortcut
            // only in an active window.
            emit shortcut->activated();
        }
    }
    ASSERT_NE(help.window(), nullptr);
    EXPECT_EQ(help.window()->currentPage(), page);
    EXPECT_TRUE(dialog.isVisible());
    help.close();
}

} // namespace
} // namespace varnoli

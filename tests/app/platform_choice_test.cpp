// Which platform the program asks Qt for: X11 where both X11 and Wayland are there and the user
// chose none, else whatever Qt would take.
#include "app/command_line.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <optional>

namespace varnoli {
namespace {

// Sets the three variables for one case and puts back what was there.
class Environment {
public:
    Environment() {
        for (int i = 0; i < 3; ++i) {
            if (qEnvironmentVariableIsSet(kNames[i])) {
                m_saved[i] = qgetenv(kNames[i]);
            }
        }
    }
    ~Environment() {
        for (int i = 0; i < 3; ++i) {
            set(kNames[i], m_saved[i]);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    static void set(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    static constexpr const char* kNames[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

private:
    std::optional<QByteArray> m_saved[3];
};

TEST(PlatformChoice, X11OnlyWhereBothAreThereAndNothingWasChosen) {
    const Environment keep;
    const std::optional<QByteArray> none;
    const struct {
        std::optional<QByteArray> display, wayland, chosen;
        std::optional<QByteArray> expected;
    } cases[] = {
        {":0", "wayland-0", none, "xcb"},
        {":0", "wayland-0", "wayland", "wayland"}, // the user's choice stays
        {":0", "wayland-0", "offscreen", "offscreen"},
        {":0", none, none, none},        // X11 alone: Qt takes it anyway
        {none, "wayland-0", none, none}, // Wayland alone: no Xwayland to go to
        {"", "wayland-0", none, none},   // empty counts as not there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (c.display.value_or("-") + " " + c.wayland.value_or("-") + " " + c.chosen.value_or("-"))
                .toStdString());
        Environment::set("DISPLAY", c.display);
        Environment::set("WAYLAND_DISPLAY", c.wayland);
        Environment::set("QT_QPA_PLATFORM", c.chosen);
        preferX11WhereBoth();
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.expected.has_value());
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.expected.value_or(QByteArray()));
    }
}

TEST(PlatformChoice, EarlyAnswersLeaveOtherStartsToTheProgram) {
    const Environment keep;
    Environment::set("DISPLAY", QByteArray(":0"));
    Environment::set("WAYLAND_DISPLAY", std::nullopt);
    Environment::set("QT_QPA_PLATFORM", std::nullopt);
    EXPECT_EQ(earlyAnswer({QStringLiteral("--help")})->exitCode, 0);
    EXPECT_EQ(earlyAnswer({QStringLiteral("--version")})->exitCode, 0);
    // Only as the first argument: elsewhere "--help" is an argument like any other.
    EXPECT_FALSE(earlyAnswer({QStringLiteral("-info"), QStringLiteral("--help")}));
    EXPECT_EQ(earlyAnswer({QStringLiteral("--hilfe")}), earlyAnswer({QStringLiteral("--help")}));
    EXPECT_FALSE(earlyAnswer({}));
    EXPECT_FALSE(noDisplayAnswer());
    // Without a display the start says so, but only after the single-instance check: the
    // early answers leave every start to it.
    Environment::set("DISPLAY", std::nullopt);
    EXPECT_FALSE(earlyAnswer({}));
    EXPECT_FALSE(earlyAnswer({QStringLiteral("-stoppen"), QStringLiteral("-ende")}));
    ASSERT_TRUE(noDisplayAnswer());
    EXPECT_EQ(noDisplayAnswer()->exitCode, 1);
    Environment::set("QT_QPA_PLATFORM", QByteArray("offscreen"));
    EXPECT_FALSE(noDisplayAnswer());
}

} // namespace
} // namespace varnoli

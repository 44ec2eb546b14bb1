#include "platform/modules.h"

#include <gtest/gtest.h>

namespace varnoli::test {
namespace {

// This test program exports none of the program's code, as a build of another program would
// not: the insight plugin fits by its metadata but cannot be bound, and says so when loaded.
TEST(ModuleLoadTest, APluginThatCannotBeBoundIsRefusedWithQtsReason) {
    const QString dir = QStringLiteral(VARNOLI_MODULE_BUILD_DIR);
    ModuleCheck check = checkModule({{dir, dir}}, QStringLiteral("libvarnoli-insight.so"),
                                    QStringLiteral("org.varnoli.Insight/3"));
    ASSERT_EQ(check.problem, QString());
    EXPECT_EQ(loadModule(check), nullptr);
    EXPECT_TRUE(
        check.problem.startsWith(QStringLiteral("libvarnoli-insight.so lässt sich nicht laden: ")))
        << check.problem.toStdString();
    EXPECT_TRUE(check.problem.contains(QStringLiteral("undefined symbol")))
        << check.problem.toStdString();
}

} // namespace
} // namespace varnoli::test

#include "platform/modules.h"

#include <gtest/gtest.h>

namespace varnoli::test {
namespace {

// This test program holds its own copy of the platform and no core library: the insight
// plugin fits by its metadata but cannot be loaded, and says so.
TEST(ModuleLoadTest, APluginThatCannotBeBoundIsRefusedWithQtsReason) {
    const QString dir = QStringLiteral(VARNOLI_MODULE_BUILD_DIR);
    ModuleCheck check = checkModule({{dir, dir}}, QStringLiteral("libvarnoli-insight.so"),
                                    QStringLiteral("org.varnoli.Insight/" VARNOLI_INSIGHT_VERSION));
    ASSERT_EQ(check.problem, QString());
    EXPECT_EQ(loadModule(check), nullptr);
    EXPECT_TRUE(
        check.problem.startsWith(QStringLiteral("libvarnoli-insight.so lässt sich nicht laden: ")))
        << check.problem.toStdString();
    EXPECT_TRUE(check.problem.contains(QStringLiteral("libvarnoli-core.so")))
        << check.problem.toStdString();
}

} // namespace
} // namespace varnoli::test

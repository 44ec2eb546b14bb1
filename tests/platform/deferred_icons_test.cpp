// The style proxy that reads the menu bar's overflow icon at its first use.

#include "platform/deferred_icons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

using namespace varnoli;

namespace {

// Each call builds a separate style, so a test can give one to the proxy and keep another to
// compare with. The caller owns the result.
std::unique_ptr<QStyle> fusion() {
    return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace

TEST(DeferredIconsTest, TheOverflowIconShowsWhatTheStyleWouldShow) {
    const std::unique_ptr<QStyle> plain = fusion();
    // release() gives the raw pointer away, so no unique_ptr in this test deletes that style a
    // second time; plain must stay a different object.
    const std::unique_ptr<QStyle> proxy(deferringMenuBarIcons(fusion().release()));
    const QIcon expected = plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon deferred = proxy->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // Two null icons would agree in every comparison below, so those count only once the expected
    // icon is known to hold something.
    ASSERT_FALSE(expected.isNull());
    EXPECT_FALSE(deferred.isNull());
    EXPECT_EQ(deferred.availableSizes(), expected.availableSizes());
    for (const int size : {8, 16, 24, 32}) {
        const QSize want(size, size);
        EXPECT_EQ(deferred.actualSize(want), expected.actualSize(want)) << size;
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            // QIcon has no comparison of its own; rendering both to images compares the pixels a
            // user would see.
            EXPECT_EQ(deferred.pixmap(want, mode).toImage(), expected.pixmap(want, mode).toImage())
                << size << " " << mode;
            // At a ratio of 2.0 a request for 16 x 16 may be answered with up to 32 x 32 pixels,
            // so a larger source image can be chosen here than in the check above.
            EXPECT_EQ(deferred.pixmap(want, 2.0, mode).toImage(),
                      expected.pixmap(want, 2.0, mode).toImage())
                << size << " " << mode;
        }
    }
    // A copy reads on its own and shows the same.
    const QIcon copy = QIcon(deferred);
    EXPECT_EQ(copy.pixmap(QSize(16, 16)).toImage(), expected.pixmap(QSize(16, 16)).toImage());
}

TEST(DeferredIconsTest, OtherIconsComeFromTheStyle) {
    const std::unique_ptr<QStyle> plain = fusion();
    const std::unique_ptr<QStyle> proxy(deferringMenuBarIcons(fusion().release()));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton,
          QStyle::SP_MessageBoxWarning}) {
        EXPECT_EQ(proxy->standardIcon(which).pixmap(QSize(16, 16)).toImage(),
                  plain->standardIcon(which).pixmap(QSize(16, 16)).toImage())
            << which;
    }
}

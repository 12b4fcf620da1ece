/*
 * Tests the lookup of built-in pictures by name, both as an icon that draws on request and as a
 * pixmap of a given size and density. A suite with parameters runs over the table of names, and
 * single tests cover the range of sizes, the disabled look, density, unknown names and empty
 * sizes. The tests that look at pixels share one helper, because a pixmap that is not null can
 * still be blank.
 */
#include "ui/resource_icons.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each entry also becomes the suffix of a test name, so entries must be unique and hold only
// letters, digits and underscores.
const char* const PictureNames[] = {
    "MAINICON", "Preview",    "Reload",      "ConsoleView",       "PauseMode",        "GameMode",
    "Exit",     "ShowWindow", "Overlay_Sun", "Overlay_PauseMode", "Overlay_GameMode",
};

// "mAiNiCoN": neither the spelling the window uses nor all one case.
QString AlternatingCase(const QString& name) {
    QString result = name;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // The position counts every character, including the underscore, which has no case:
        // "Overlay_Sun" becomes "oVeRlAy_sUn".
        result[i] = i % 2 == 0 ? result[i].toLower() : result[i].toUpper();
    }
    return result;
}

// A picture that really drew has pixels it covers fully and pixels it leaves clear.
void ExpectDrawn(const QPixmap& pixmap) {
    // One fixed format gives every picture an alpha channel to read. A picture without
    // transparency becomes 255 everywhere and so fails the check for clear pixels.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // Partly covered edge pixels, with alpha from 1 to 254, count for neither side.
            opaque += alpha == 255 ? 1 : 0;
            clear += alpha == 0 ? 1 : 0;
        }
    }
    // A blank pixmap fails the first check and a completely filled square the second.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
}

class ResourcePicture : public ::testing::TestWithParam<const char*> {};

TEST_P(ResourcePicture, FoundInAnyLetterCase) {
    const QString name = QString::fromLatin1(GetParam());
    for (const QString& spelling : {name, name.toLower(), name.toUpper(), AlternatingCase(name)}) {
        SCOPED_TRACE(spelling.toStdString());
        const QIcon icon = ResourceIcon(spelling);
        // A null icon ends the test here, so the spellings after it are not tried; the trace names
        // the one that failed.
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
        EXPECT_FALSE(ResourcePixmap(spelling, 16).isNull());
    }
}

TEST_P(ResourcePicture, DrawsAtSixteenPixels) {
    const QPixmap pixmap = ResourcePixmap(QString::fromLatin1(GetParam()), 16);
    ASSERT_EQ(pixmap.size(), QSize(16, 16));
    ExpectDrawn(pixmap);
}

// The last argument names each case after its picture, as in
// AllPictures/ResourcePicture.DrawsAtSixteenPixels/Exit, instead of a bare index.
INSTANTIATE_TEST_SUITE_P(AllPictures, ResourcePicture, ::testing::ValuesIn(PictureNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(ResourceIcons, MainIconFromTrayToLarge) {
    const QIcon icon = ResourceIcon(QStringLiteral("MAINICON"));
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    // Only the two ends of the range are drawn and looked at.
    for (const int size : {16, 256}) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = ResourcePixmap(QStringLiteral("mainicon"), size);
        ASSERT_EQ(pixmap.size(), QSize(size, size));
        ExpectDrawn(pixmap);
    }
}

// The icon draws when asked, at the size asked (a square for an oblong request), and a disabled
// button gets the toolkit's dimmed look of the same picture.
TEST(ResourceIcons, IconsDrawAtTheSizeAskedInEachMode) {
    const QIcon icon = ResourceIcon(QStringLiteral("Reload"));
    for (const QSize& asked : {QSize(20, 20), QSize(48, 48), QSize(40, 24)}) {
        SCOPED_TRACE(asked.width());
        // The ratio is given as 1.0 so that the size in pixels does not depend on the screen the
        // tests run on. For 40 by 24 the shorter side wins, and the picture is 24 by 24.
        const QPixmap normal = icon.pixmap(asked, 1.0);
        const int side = std::min(asked.width(), asked.height());
        ASSERT_EQ(normal.size(), QSize(side, side));
        ExpectDrawn(normal);
        const QPixmap disabled = icon.pixmap(asked, 1.0, QIcon::Disabled);
        ASSERT_EQ(disabled.size(), normal.size());
        EXPECT_NE(disabled.toImage(), normal.toImage());
        // Asked again after the disabled picture, so dimming must leave the normal one unchanged.
        EXPECT_EQ(icon.pixmap(asked, 1.0).toImage(), normal.toImage()) << "drawn once, then kept";
    }
}

TEST(ResourceIcons, PixmapHasTheScreensDensity) {
    // 16 units at ratio 2.0 make 32 pixels a side, and 32 / 2.0 gives the 16 units back.
    const QPixmap pixmap = ResourcePixmap(QStringLiteral("Reload"), 16, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
    ExpectDrawn(pixmap);
}

TEST(ResourceIcons, UnknownNamesFindNothing) {
    // Only picture names resolve, not file names or paths into the resources.
    for (const char* name :
         {"", "Nothing", " MAINICON", "mainicon.svg", "icons/mainicon", ":/icons/mainicon.svg", "../icons/mainicon"}) {
        // The name with a leading space shows that names are matched without trimming.
        SCOPED_TRACE(name);
        EXPECT_TRUE(ResourceIcon(QString::fromLatin1(name)).isNull());
        EXPECT_TRUE(ResourcePixmap(QString::fromLatin1(name), 16).isNull());
    }
}

TEST(ResourceIcons, NoPixmapForAnEmptySizeOrRatio) {
    // A name that does resolve, so a null result can only come from the size or the ratio.
    const QString name = QStringLiteral("Exit");
    EXPECT_TRUE(ResourcePixmap(name, 0).isNull());
    EXPECT_TRUE(ResourcePixmap(name, -16).isNull());
    EXPECT_TRUE(ResourcePixmap(name, 16, 0.0).isNull());
    EXPECT_TRUE(ResourcePixmap(name, 16, -1.0).isNull());
}

}  // namespace

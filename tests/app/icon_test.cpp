// The program icon: six square 32-bit images stored without compression.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "app/app_icon.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 72, 128};

TEST(AppIconTest, HoldsTheSixSizes) {
  const QIcon icon = morvalin::app::AppIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : kSizes) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(AppIconTest, ImagesAreUncompressedRgbaPngs) {
  morvalin::app::AppIcon();  // registers the resources
  for (const int size : kSizes) {
    SCOPED_TRACE(size);
    QFile file(QStringLiteral(":/icons/morvalin-%1.png").arg(size));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();

    const QImage image = QImage::fromData(png, "png");
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_TRUE(image.hasAlphaChannel());
    // IHDR: bit depth 8, colour type 6 (RGBA) = 32 bits per pixel.
    ASSERT_GT(png.size(), 26);
    EXPECT_EQ(png.mid(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(png[24]), 8);
    EXPECT_EQ(static_cast<int>(png[25]), 6);
    // Deflate "stored" blocks: the pixel data is not compressed, so the file
    // is at least as large as the raw pixels.
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    EXPECT_EQ(static_cast<unsigned char>(png[idat + 4]) & 0x0F, 8) << "zlib with deflate";
    EXPECT_EQ(static_cast<unsigned char>(png[idat + 6]) & 0x06, 0) << "first block stored";
    EXPECT_GE(png.size(), size * size * 4);
    // Not an empty picture.
    EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);
  }
}

}  // namespace

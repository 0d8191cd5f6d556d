// Draws the program icon at every size the window and the desktop entry use
// and writes them as uncompressed 32-bit PNGs: morvalin-<size>.png.
//
//   morvalin_make_icons <output folder>
//
// Run once after changing the picture; the PNGs are kept in the source tree.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdio>

namespace {

constexpr std::array kSizes = {16, 24, 32, 48, 72, 128};

// One square texture tile: a checker pattern in two shades, a rim and a soft
// highlight, so two stacked tiles read as "the same texture twice".
void DrawTile(QPainter& painter, const QRectF& tile, const QColor& light, const QColor& dark,
              double unit) {
  const double radius = tile.width() * 0.12;
  QPainterPath outline;
  outline.addRoundedRect(tile, radius, radius);

  painter.save();
  painter.setClipPath(outline);
  painter.fillRect(tile, light);
  const int cells = tile.width() >= 20 * unit ? 4 : 2;
  const double cell = tile.width() / cells;
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      if ((row + column) % 2 == 0) continue;
      painter.fillRect(QRectF(tile.left() + column * cell, tile.top() + row * cell, cell, cell),
                       dark);
    }
  }
  QLinearGradient shine(tile.topLeft(), tile.bottomRight());
  shine.setColorAt(0.0, QColor(255, 255, 255, 110));
  shine.setColorAt(0.5, QColor(255, 255, 255, 0));
  painter.fillRect(tile, shine);
  painter.restore();

  painter.setPen(QPen(dark.darker(160), qMax(1.0, unit)));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
}

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  const double unit = size / 32.0;  // the picture is designed on a 32-pixel grid
  const double tileSize = 20.0 * unit;
  const QRectF back(2.0 * unit, 2.0 * unit, tileSize, tileSize);
  const QRectF front(10.0 * unit, 10.0 * unit, tileSize, tileSize);

  DrawTile(painter, back, QColor(120, 170, 235), QColor(40, 90, 170), unit);
  // A drop shadow under the front tile separates the two where they overlap.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 70));
  painter.drawRoundedRect(front.translated(unit, unit), tileSize * 0.12, tileSize * 0.12);
  DrawTile(painter, front, QColor(250, 190, 90), QColor(205, 110, 20), unit);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

bool WriteUncompressedPng(const QImage& image, const QString& fileName) {
  QImageWriter writer(fileName, "png");
  writer.setCompression(0);
  writer.setQuality(100);  // the PNG writer maps quality to the zlib level as well
  if (writer.write(image)) return true;
  std::fprintf(stderr, "%s: %s\n", qPrintable(fileName), qPrintable(writer.errorString()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  bool ok = true;
  for (const int size : kSizes) {
    ok = WriteUncompressedPng(DrawIcon(size),
                              folder.filePath(QStringLiteral("morvalin-%1.png").arg(size))) &&
         ok;
  }
  return ok ? 0 : 1;
}

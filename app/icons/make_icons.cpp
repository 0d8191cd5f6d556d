// Draws the program icon at every size the window and the desktop entry use
// and writes them as uncompressed 32-bit PNGs: morvalin-<size>.png; for the
// desktop also a large morvalin-256.png and the same picture as vectors,
// morvalin.svg.
//
//   morvalin_make_icons <output folder>
//
// Run once after changing the picture; the PNGs are kept in the source tree.

#include <QColor>
#include <QDir>
#include <QFile>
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
// Only for the desktop's icon theme: software centres and large launchers.
constexpr int kDesktopSize = 256;

// The picture's colours, shared by the pixel and the vector forms.
const QColor kBackLight(120, 170, 235), kBackDark(40, 90, 170);
const QColor kFrontLight(250, 190, 90), kFrontDark(205, 110, 20);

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

  DrawTile(painter, back, kBackLight, kBackDark, unit);
  // A drop shadow under the front tile separates the two where they overlap.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 70));
  painter.drawRoundedRect(front.translated(unit, unit), tileSize * 0.12, tileSize * 0.12);
  DrawTile(painter, front, kFrontLight, kFrontDark, unit);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The tile of DrawTile on the 32-unit grid, as SVG elements.
QString SvgTile(const QString& id, double left, double top, const QColor& light,
                const QColor& dark) {
  constexpr double kTile = 20, kRadius = kTile * 0.12;
  constexpr int kCells = 4;
  constexpr double kCell = kTile / kCells;
  QString svg;
  svg += QStringLiteral(
             "  <clipPath id=\"%1-clip\"><rect x=\"%2\" y=\"%3\" width=\"%4\" height=\"%4\" "
             "rx=\"%5\"/></clipPath>\n")
             .arg(id)
             .arg(left)
             .arg(top)
             .arg(kTile)
             .arg(kRadius);
  svg += QStringLiteral(
             "  <linearGradient id=\"%1-shine\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" "
             "y1=\"%3\" x2=\"%4\" y2=\"%5\"><stop offset=\"0\" stop-color=\"#fff\" "
             "stop-opacity=\"%6\"/><stop offset=\"0.5\" stop-color=\"#fff\" "
             "stop-opacity=\"0\"/></linearGradient>\n")
             .arg(id)
             .arg(left)
             .arg(top)
             .arg(left + kTile)
             .arg(top + kTile)
             .arg(110.0 / 255.0, 0, 'f', 3);
  svg += QStringLiteral("  <g clip-path=\"url(#%1-clip)\">\n").arg(id);
  svg += QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"%4\"/>\n")
             .arg(left)
             .arg(top)
             .arg(kTile)
             .arg(light.name());
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      if ((row + column) % 2 == 0) continue;
      svg +=
          QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"%4\"/>\n")
              .arg(left + column * kCell)
              .arg(top + row * kCell)
              .arg(kCell)
              .arg(dark.name());
    }
  }
  svg += QStringLiteral(
             "    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" fill=\"url(#%4-shine)\"/>\n")
             .arg(left)
             .arg(top)
             .arg(kTile)
             .arg(id);
  svg += QStringLiteral("  </g>\n");
  svg += QStringLiteral(
             "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" rx=\"%4\" fill=\"none\" "
             "stroke=\"%5\" stroke-width=\"1\"/>\n")
             .arg(left)
             .arg(top)
             .arg(kTile)
             .arg(kRadius)
             .arg(dark.darker(160).name());
  return svg;
}

// The same two tiles as DrawIcon, for any size.
bool WriteSvg(const QString& fileName) {
  QString svg = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\">\n");
  svg += SvgTile(QStringLiteral("back"), 2, 2, kBackLight, kBackDark);
  svg += QStringLiteral(
      "  <rect x=\"11\" y=\"11\" width=\"20\" height=\"20\" rx=\"2.4\" fill=\"#000\" "
      "fill-opacity=\"0.275\"/>\n");
  svg += SvgTile(QStringLiteral("front"), 10, 10, kFrontLight, kFrontDark);
  svg += QStringLiteral("</svg>\n");
  QFile file(fileName);
  if (file.open(QIODevice::WriteOnly) && file.write(svg.toUtf8()) >= 0) return true;
  std::fprintf(stderr, "%s: %s\n", qPrintable(fileName), qPrintable(file.errorString()));
  return false;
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
  // The large desktop image may be compressed: only the window's six are
  // kept raw.
  ok = DrawIcon(kDesktopSize)
           .save(folder.filePath(QStringLiteral("morvalin-%1.png").arg(kDesktopSize))) &&
       ok;
  ok = WriteSvg(folder.filePath(QStringLiteral("morvalin.svg"))) && ok;
  return ok ? 0 : 1;
}

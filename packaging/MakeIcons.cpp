// Draws the program's icon for the desktop's icon theme from MAINICON: PNG files of the theme's
// sizes and a scalable SVG with one square per pixel, so every size shows the same picture.
// Usage: prosmotr_icons MAINICON.png OUTPUT_FOLDER SIZE...
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {
// The icon is pixel art: sizes that are a multiple of it repeat its pixels; any other size larger
// than the icon is drawn at twice its size or more, repeating pixels, and then smoothed down, so
// each pixel keeps its share of the picture.
QImage scaledIcon(const QImage &icon, int size) {
    const int base = icon.width();
    if (size == base)
        return icon;
    if (size < base)
        return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size % base == 0)
        return icon.scaled(size, size);
    const int multiple = (2 * size + base - 1) / base * base;
    return icon.scaled(multiple, multiple)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One rectangle per run of equal pixels in a row; transparent pixels are left out.
QByteArray svgOf(const QImage &icon) {
    QByteArray out;
    QTextStream svg(&out);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << icon.width() << "\" height=\""
        << icon.height() << "\" viewBox=\"0 0 " << icon.width() << ' ' << icon.height()
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width();) {
            const QRgb pixel = icon.pixel(x, y);
            int end = x + 1;
            while (end < icon.width() && icon.pixel(end, y) == pixel)
                ++end;
            if (qAlpha(pixel) != 0) {
                svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                    << "\" height=\"1\" fill=\"" << QColor(pixel).name(QColor::HexRgb) << '"';
                if (qAlpha(pixel) != 255)
                    svg << " fill-opacity=\"" << qAlpha(pixel) / 255.0 << '"';
                svg << "/>\n";
            }
            x = end;
        }
    }
    svg << "</svg>\n";
    svg.flush();
    return out;
}

bool writeFile(const QString &path, const QByteArray &data) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(data) == data.size() && file.flush();
}
} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MAINICON.png OUTPUT_FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QImage icon =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "%s: not a square picture\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString path = QStringLiteral("%1/%2x%2/apps/prosmotr.png").arg(out).arg(size);
        if (size <= 0 || !QDir().mkpath(QFileInfo(path).path()) ||
            !scaledIcon(icon, size).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            return 1;
        }
    }
    if (!writeFile(out + QStringLiteral("/scalable/apps/prosmotr.svg"), svgOf(icon))) {
        std::fprintf(stderr, "%s: cannot write the SVG\n", qPrintable(out));
        return 1;
    }
    return 0;
}

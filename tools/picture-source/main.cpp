// Writes the window's pictures as C++ source: their decoded pixels and colour
// tables, so that the program shows them without an image reader, its plugins
// or a decoding library. The committed source is checked against its files by
// the test suite; run this again whenever a picture changes (see its command
// in tests/CMakeLists.txt, window_pictures_match_resources):
//   picture-source Logo=resources/logo.gif Icon16=... Icon32=... > src/app/WindowPictures.cpp
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cstdio>

namespace {

void printBytes(const uchar* bytes, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        std::printf("%s0x%02x,%s", i % 16 == 0 ? "    " : "", bytes[i],
                    i % 16 == 15 || i + 1 == count ? "\n" : " ");
}

// The picture on a palette of its own colours, in order of first use, when
// 256 hold them all; else the picture as it is.
QImage withPalette(const QImage& full)
{
    QList<QRgb> colors;
    QImage indexed(full.size(), QImage::Format_Indexed8);
    for (int y = 0; y < full.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < full.width(); ++x) {
            qsizetype index = colors.indexOf(line[x]);
            if (index < 0) {
                if (colors.size() == 256) return full;
                index = colors.size();
                colors.append(line[x]);
            }
            out[x] = static_cast<uchar>(index);
        }
    }
    indexed.setColorTable(colors);
    return indexed;
}

bool printPicture(const QString& name, const QString& file)
{
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "picture-source: %s: %s\n", qPrintable(file), qPrintable(reader.errorString()));
        return false;
    }
    // A byte a pixel wherever a palette holds every colour exactly (a GIF reads
    // as 32-bit pixels); anything else stays 32-bit ARGB.
    if (image.format() != QImage::Format_Indexed8)
        image = withPalette(image.convertToFormat(QImage::Format_ARGB32));
    const QByteArray id = name.toLatin1();
    const bool indexed = image.format() == QImage::Format_Indexed8;
    const QList<QRgb> colors = image.colorTable();
    if (indexed) {
        std::printf("const QRgb k%sColors[] = {\n", id.constData());
        for (qsizetype i = 0; i < colors.size(); ++i)
            std::printf("%s0x%08x,%s", i % 8 == 0 ? "    " : "", colors[i],
                        i % 8 == 7 || i + 1 == colors.size() ? "\n" : " ");
        std::printf("};\n");
    }
    std::printf("alignas(4) const uchar k%sBits[] = {\n", id.constData());
    printBytes(image.constBits(), image.sizeInBytes());
    std::printf("};\n");
    std::printf("} // namespace\n\nconst EmbeddedPicture k%s{%d, %d, %lld, QImage::%s, k%sBits, %s, "
                "%lld};\n\nnamespace {\n",
                id.constData(), image.width(), image.height(), static_cast<long long>(image.bytesPerLine()),
                indexed ? "Format_Indexed8" : "Format_ARGB32", id.constData(),
                indexed ? qPrintable(QStringLiteral("k%1Colors").arg(name)) : "nullptr",
                static_cast<long long>(indexed ? colors.size() : 0));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv); // image plugins are found through it
    const QStringList pictures = app.arguments().mid(1);
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "usage: picture-source NAME=FILE...\n");
        return 2;
    }
    std::printf("// The window's pictures, decoded. Made by tools/picture-source from the\n"
                "// pictures in resources/; do not edit.\n"
                "// clang-format off\n"
                "#include \"app/WindowPictures.h\"\n\nnamespace {\n");
    for (const QString& picture : pictures) {
        const qsizetype equals = picture.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "picture-source: expected NAME=FILE, got %s\n", qPrintable(picture));
            return 2;
        }
        if (!printPicture(picture.left(equals), picture.mid(equals + 1))) return 1;
    }
    std::printf("} // namespace\n");
    return 0;
}

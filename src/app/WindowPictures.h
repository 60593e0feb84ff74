#pragma once

#include <QImage>

// A picture built into the program as its decoded pixels: showing it needs no
// image reader, plugin or decoding library at start-up.
struct EmbeddedPicture {
    int width;
    int height;
    qsizetype bytesPerLine;
    QImage::Format format;
    const uchar* bits;
    const QRgb* colors; // a palette picture's colour table, else null
    qsizetype colorCount;
};

// The image over the built-in pixels; it copies them only when changed.
QImage PictureImage(const EmbeddedPicture& picture);

extern const EmbeddedPicture kLogo;
extern const EmbeddedPicture kIcon16;
extern const EmbeddedPicture kIcon32;

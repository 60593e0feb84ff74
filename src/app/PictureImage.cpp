/*
 * Wraps the picture's pixels in a QImage whose constructor copies none, so they must outlive any
 * image still sharing them.
 */
#include "app/WindowPictures.h"

QImage PictureImage(const EmbeddedPicture& picture)
{
    QImage image(picture.bits, picture.width, picture.height, picture.bytesPerLine, picture.format);
    if (picture.colors) image.setColorTable(QList<QRgb>(picture.colors, picture.colors + picture.colorCount));
    return image;
}

/*
 * Reduces a picture to grey levels once, when it is set, and maps those levels onto the palette at
 * each paint, so a palette change needs no new picture. The frame's line width, the size hint and
 * the picture's offset all rest on kBorder, which keeps the picture clear of the frame.
 */
#include "PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
}

namespace {
// Qt converts to grey through its colour management, which costs more at
// start-up than a small picture is worth. The plain weighted grey keeps a grey
// picture's levels as they are.
QImage greyOf(const QImage& picture)
{
    if (picture.isNull()) return {};
    // The inner loop reads each scan line as QRgb, so other pixel formats have to become 32-bit
    // first.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = static_cast<uchar>(qGray(in[x]));
    }
    return grey;
}
} // namespace

void PictureBox::setPicture(const QImage& picture)
{
    m_picture = greyOf(picture);
    update();
}

QSize PictureBox::sizeHint() const
{
    return m_picture.size() + QSize(2 * kBorder, 2 * kBorder);
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull()) return;
    const QColor dark = palette().color(QPalette::WindowText);
    const QColor light = palette().color(QPalette::Window);
    QImage tinted(m_picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < m_picture.height(); ++y) {
        const uchar* grey = m_picture.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < m_picture.width(); ++x) {
            const int g = grey[x];
            // Level 0 gives the text colour and 255 the background. From 200 to 0, level 51 gives
            // 200 - 200 * 51 / 255 = 160; multiplying before dividing keeps the integer steps.
            const auto mix = [g](int from, int to) { return from + (to - from) * g / 255; };
            out[x] = qRgb(mix(dark.red(), light.red()), mix(dark.green(), light.green()),
                          mix(dark.blue(), light.blue()));
        }
    }
    QPainter painter(this);
    painter.drawImage(QPoint(kBorder, kBorder), tinted);
}

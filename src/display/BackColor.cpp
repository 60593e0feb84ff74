#include "BackColor.h"

#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kBackColorProperty = "BackColor";
constexpr BgrOrSystemColor kSystemColorFlag = 0x80000000;
} // namespace

void SetBackColor(QWidget* widget, BgrOrSystemColor color)
{
    widget->setProperty(kBackColorProperty, QVariant::fromValue(color));
    if (color & kSystemColorFlag) {
        // An empty palette sets no role of its own: the box follows the desktop again.
        widget->setPalette(QPalette());
        return;
    }
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    // Dark text stays readable on the fixed colours, also under the night scheme.
    palette.setColor(QPalette::Text, Qt::black);
    widget->setPalette(palette);
}

BgrOrSystemColor BackColor(const QWidget* widget)
{
    const QVariant value = widget->property(kBackColorProperty);
    return value.isValid() ? value.value<BgrOrSystemColor>() : kWindowBackground;
}

#include "Frame.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// Where the caption starts along the top border, and the gap the border
// leaves on either side of it, in units of the caption font's average width.
constexpr double kIndentChars = 1.0;
constexpr int kGap = 2;

constexpr int kCaptionAlignment = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
} // namespace

Frame::Frame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
{
}

QRect Frame::captionRect() const
{
    const QFontMetrics metrics = fontMetrics();
    const int indent = qRound(kIndentChars * metrics.averageCharWidth());
    return style()->itemTextRect(metrics, QRect(indent, 0, width() - 2 * indent, metrics.height()),
                                 kCaptionAlignment, isEnabled(), title());
}

QRect Frame::borderRect() const
{
    return rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
}

void Frame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect caption = captionRect();

    // Qt's group box puts its border below the caption; the etched frame is drawn here
    // instead, broken where the caption stands on it.
    QStyleOptionFrame border;
    border.initFrom(this);
    border.rect = borderRect();
    border.frameShape = QFrame::Box;
    border.state |= QStyle::State_Sunken;
    border.lineWidth = 1;
    border.midLineWidth = 0;
    painter.save();
    if (!title().isEmpty())
        painter.setClipRegion(QRegion(rect()).subtracted(caption.adjusted(-kGap, 0, kGap, 0)));
    style()->drawControl(QStyle::CE_ShapedFrame, &border, &painter, this);
    painter.restore();

    style()->drawItemText(&painter, caption, kCaptionAlignment, palette(), isEnabled(), title(),
                          foregroundRole());
}

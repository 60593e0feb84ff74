#include "FittingLineEdit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// QLineEdit keeps this many pixels free on each side of its text, and one for the cursor.
constexpr int kInnerMargin = 2;
constexpr int kCursorWidth = 1;
constexpr qreal kSmallestPointSize = 1.0;
constexpr qreal kSizeStep = 0.5;
} // namespace

FittingLineEdit::FittingLineEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
    , m_baseFont(font())
{
    connect(this, &QLineEdit::textChanged, this, &FittingLineEdit::fit);
    fit();
}

FittingLineEdit::FittingLineEdit(QWidget* parent)
    : FittingLineEdit(QString(), parent)
{
}

int FittingLineEdit::textRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).width() - 2 * kInnerMargin - kCursorWidth;
}

bool FittingLineEdit::event(QEvent* event)
{
    const bool handled = QLineEdit::event(event);
    // A font given from outside becomes the size to start from.
    if (event->type() == QEvent::FontChange && !m_fitting) {
        m_baseFont = font();
        fit();
    }
    return handled;
}

void FittingLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    fit();
}

void FittingLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!hasSelectedText()) setCursorPosition(0);
}

void FittingLineEdit::fit()
{
    if (m_fitting) return;
    m_fitting = true;
    QFont drawn = m_baseFont;
    const int room = textRoom();
    const QString shown = text();
    if (drawn.pointSizeF() > 0) {
        // Start from the proportional size, then step down past rounding in the font's metrics.
        qreal advance = QFontMetricsF(drawn).horizontalAdvance(shown);
        if (advance > room && room > 0)
            drawn.setPointSizeF(std::max(kSmallestPointSize, drawn.pointSizeF() * room / advance));
        while (drawn.pointSizeF() > kSmallestPointSize &&
               (advance = QFontMetricsF(drawn).horizontalAdvance(shown)) > room)
            drawn.setPointSizeF(std::max(kSmallestPointSize, drawn.pointSizeF() - kSizeStep));
    }
    if (drawn != font()) setFont(drawn);
    // Text set from code starts at its first character; while the user types,
    // the cursor stays where it is.
    if (!hasFocus()) setCursorPosition(0);
    m_fitting = false;
}

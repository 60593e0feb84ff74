/*
 * Measures the room the style leaves for a button's caption and, if the caption is wider, changes
 * to a narrower family, then shrinks the font until it fits or reaches the smallest size.
 */
#include "WholeCaptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Below this a caption would be harder to read than a narrower face makes it.
constexpr qreal kSmallestPointSize = 7.0;
constexpr qreal kPointStep = 0.5;

int captionWidth(const QFont& font, const QString& caption)
{
    // "&" marks the mnemonic and is not drawn.
    return QFontMetrics(font).horizontalAdvance(QString(caption).remove(QLatin1Char('&')));
}

} // namespace

// Measured from the button's present size, so the button needs its final geometry first.
int CaptionRoom(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool indicator =
        qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button);
    const QStyle::SubElement contents =
        indicator ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
    return button->style()->subElementRect(contents, &option, button).width();
}

void KeepCaptionWhole(QAbstractButton* button, const QString& narrowFamily)
{
    const QString caption = button->text();
    const int room = CaptionRoom(button);
    if (caption.isEmpty() || captionWidth(button->font(), caption) <= room) return;
    QFont font = button->font();
    font.setFamily(narrowFamily);
    // From 8 points it tries 7.5 and 7, then stops even if the caption is still too wide. A font
    // sized in pixels reports -1 points, so only its family changes.
    while (captionWidth(font, caption) > room && font.pointSizeF() - kPointStep >= kSmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - kPointStep);
    button->setFont(font);
}

#pragma once

#include <QString>

class QAbstractButton;

// The room a button's or check box's style leaves for its caption, in pixels.
int CaptionRoom(const QAbstractButton* button);

// Keeps a caption whole where the font it was given cuts it (without the
// recommended fonts, DejaVu Sans is wider than the faces the layout was made
// for): the caption takes `narrowFamily` at the same size, then smaller sizes
// if that is not enough. A caption that fits keeps its font; the control
// keeps its place and size either way.
void KeepCaptionWhole(QAbstractButton* button, const QString& narrowFamily);

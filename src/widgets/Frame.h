#pragma once

#include <QGroupBox>

// A captioned frame whose caption sits on its top border line, the line
// passing through the caption's middle, with its controls inside the border.
// The border is the style's etched frame; the caption uses the frame's font
// and the colours of whatever it stands on, so colour schemes reach it.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    explicit Frame(const QString& caption, QWidget* parent = nullptr);

    // Where the caption is drawn, in the frame's own coordinates.
    QRect captionRect() const;
    // The border's outer rectangle: its top at the caption's middle.
    QRect borderRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

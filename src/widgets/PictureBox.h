#pragma once

#include <QFrame>
#include <QImage>

// A picture in a sunken 2-pixel border, sized to the picture. A greyscale
// picture is drawn in the window's own colours, from its text colour for black
// to its background for white, so it follows the desktop's colour scheme
// (the night scheme included) instead of glaring at dark-adapted eyes.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    QSize sizeHint() const override;

    static constexpr int kBorder = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

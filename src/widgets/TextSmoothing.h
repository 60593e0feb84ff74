#pragma once

#include <QFont>
#include <QList>
#include <QPointer>

#include <optional>

class QWidget;

// Text drawn without smoothing in every window of the program, and back.
// Smoothing (antialiasing) leaves the thin strokes of small text, and text
// drawn off the pixel grid, short of their colour. A scheme with no room above
// the contrast that text needs (full red on black is 5.25:1 against 4.5:1)
// cannot spare that loss: unsmoothed, every stroke is the text colour itself.
class TextSmoothing {
public:
    TextSmoothing() = default;
    // A window dropped at night leaves no unsmoothed font behind.
    ~TextSmoothing() { restore(); }
    TextSmoothing(const TextSmoothing&) = delete;
    TextSmoothing& operator=(const TextSmoothing&) = delete;

    // Every text from now on is drawn unsmoothed, in the windows shown now and in those to come.
    void turnOff();
    // Every font that turnOff changed is given back as it was.
    void restore();
    bool isOff() const { return m_applicationFont.has_value(); }

private:
    struct GivenFont {
        QPointer<QWidget> widget;
        QFont font;
        int depth; // parents it has
    };
    std::optional<QFont> m_applicationFont;
    QList<GivenFont> m_given;
};

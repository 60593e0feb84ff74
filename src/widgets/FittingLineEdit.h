#pragma once

#include <QFont>
#include <QLineEdit>

// A text box for numbers, which must never show in part: a number scrolled out
// of sight on the left reads as another number (-1234.5 as 1234.50000). The
// text always starts at its first character, and a text wider than the box is
// drawn in a smaller size of the same font until it fits.
class FittingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FittingLineEdit(const QString& text, QWidget* parent = nullptr);
    explicit FittingLineEdit(QWidget* parent = nullptr);

    // The font the box is given; the one it draws with may be smaller.
    QFont baseFont() const { return m_baseFont; }
    // Width that the text may take inside the frame and margins.
    int textRoom() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fit();

    QFont m_baseFont;
    bool m_fitting = false;
};

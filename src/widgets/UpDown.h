#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// An up-down spinner: two arrow buttons stacked beside a buddy text box. Each
// step writes the new value into the buddy as plain digits; that is how the
// spinner reaches the rest of the window. It never limits what the user types
// into the buddy.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int minimum, int maximum, int step, int initialValue, QWidget* parent = nullptr);

    void setBuddy(QLineEdit* buddy) { m_buddy = buddy; }
    int value() const { return m_value; }
    // Refuses a value outside the range: returns false and keeps the old one.
    bool setValue(int value);
    void stepUp() { stepBy(m_step); }
    void stepDown() { stepBy(-m_step); }

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void stepBy(int delta);
    void writeBuddy();

    int m_minimum;
    int m_maximum;
    int m_step;
    int m_value;
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    QWidget* m_focusMark;
};

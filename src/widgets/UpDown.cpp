/*
 * Steps an integer through a range from two auto-repeating buttons or the Up and Down keys. Both
 * routes end in stepBy, which clamps the result and writes it to the buddy, while setValue refuses
 * a value outside the range. Nothing is read back from the buddy, so typing there leaves the
 * stored value as it was. The spinner itself holds the keyboard focus, and a layer above the
 * buttons shows it.
 */
#include "UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include <algorithm>

namespace {

// The arrow buttons cover the whole spinner and never take the keyboard
// themselves, so the style's focus mark for the spinner is drawn on this
// see-through layer above them.
class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* owner)
        : QWidget(owner)
    {
        // The layer covers both buttons, so without this it would take their clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QWidget* owner = parentWidget();
        // The focus tested is the owner's, so the owner's focus events have to repaint this layer.
        if (!owner->hasFocus()) return;
        QStyleOptionFocusRect option;
        option.initFrom(owner);
        option.rect = rect();
        option.backgroundColor = owner->palette().color(owner->backgroundRole());
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, owner);
    }
};

} // namespace

UpDown::UpDown(int minimum, int maximum, int step, int initialValue, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_value(initialValue)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
    , m_focusMark(new FocusMark(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    connect(m_up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDown::stepDown);
    // The spinner sits in the keyboard order, and the arrow keys step it.
    setFocusPolicy(Qt::StrongFocus);
}

bool UpDown::setValue(int value)
{
    if (value < m_minimum || value > m_maximum) return false;
    m_value = value;
    // Written even when the value is unchanged, so it replaces whatever was typed in the buddy.
    writeBuddy();
    return true;
}

void UpDown::stepBy(int delta)
{
    // In a range of 0 to 10, a step of 5 takes 8 to 10; a further step up leaves the buddy's text
    // alone.
    const int next = std::clamp(m_value + delta, m_minimum, m_maximum);
    if (next == m_value) return; // stops at the ends of its range
    m_value = next;
    writeBuddy();
}

void UpDown::writeBuddy()
{
    if (m_buddy) m_buddy->setText(QString::number(m_value));
}

void UpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // The lower button takes the odd pixel: a height of 25 splits into 12 and 13.
    m_down->setGeometry(0, upper, width(), height() - upper);
    m_focusMark->setGeometry(rect());
    m_focusMark->raise();
}

void UpDown::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focusMark->update();
}

void UpDown::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focusMark->update();
}

void UpDown::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        stepUp();
    else if (event->key() == Qt::Key_Down)
        stepDown();
    else
        QWidget::keyPressEvent(event);
}

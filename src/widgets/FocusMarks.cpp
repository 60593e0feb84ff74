/*
 * Sets Qt's keyboard-focus-change attribute on a window at once; a filter owned by the window sets
 * it again when the window is shown or activated.
 */
#include "FocusMarks.h"

#include <QEvent>
#include <QWidget>

namespace {

class FocusMarksShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
            auto* window = static_cast<QWidget*>(watched);
            // The focused control may already be painted without its mark, so it is repainted when
            // the attribute had been lost.
            if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
                window->setAttribute(Qt::WA_KeyboardFocusChange);
                if (QWidget* focus = window->focusWidget()) focus->update();
            }
        }
        return false;
    }
};

} // namespace

void ShowFocusMarks(QWidget* window)
{
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    window->installEventFilter(new FocusMarksShown(window));
}

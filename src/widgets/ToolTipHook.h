#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Runs a function just before a widget shows its tooltip, so that a tooltip
// telling the present state is made when asked for, not kept up to date.
class ToolTipHook : public QObject {
public:
    ToolTipHook(QObject* watched, std::function<void()> beforeToolTip)
        : QObject(watched)
        , m_beforeToolTip(std::move(beforeToolTip))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) m_beforeToolTip();
        return false;
    }

private:
    std::function<void()> m_beforeToolTip;
};

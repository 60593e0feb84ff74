#include "platform/TabSwitchKeys.h"

#include "platform/TabControl.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>

namespace {

void switchBy(TabControl* tabs, int delta)
{
    const int count = tabs->tabBar()->count();
    if (count == 0) return;
    tabs->setCurrentIndex(((tabs->currentIndex() + delta) % count + count) % count);
    // The control that had the keyboard may now be hidden with its page; the
    // tab bar then takes it, so the user hears and sees where they are.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible()) tabs->tabBar()->setFocus(Qt::TabFocusReason);
}

} // namespace

void AddTabSwitchKeys(QWidget* window, TabControl* tabs)
{
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), window);
    QObject::connect(next, &QShortcut::activated, tabs, [tabs] { switchBy(tabs, 1); });
    // X reports Shift+Tab as Backtab.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), window);
    QObject::connect(previous, &QShortcut::activated, tabs, [tabs] { switchBy(tabs, -1); });
}

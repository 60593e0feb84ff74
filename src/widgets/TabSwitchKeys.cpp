#include "widgets/TabSwitchKeys.h"

#include "widgets/TabControl.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>

namespace {

void switchBy(TabControl* tabs, int delta)
{
    QTabBar* bar = tabs->tabBar();
    const int count = bar->count();
    if (count == 0) return;
    // The keyboard goes to the tab strip before the pages change: a control
    // hidden with its page would otherwise hand it on to the next control in
    // the keyboard order, which may be a button on the new page that one
    // Space then presses.
    bar->setFocus(Qt::TabFocusReason);
    tabs->setCurrentIndex(((tabs->currentIndex() + delta) % count + count) % count);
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

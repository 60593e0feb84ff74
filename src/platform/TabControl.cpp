#include "TabControl.h"

#include <QTabBar>

#include <algorithm>

namespace {

// Tabs that share the whole strip in equal parts, as high as the strip. Sized
// here rather than by a style sheet: a style sheet would cut the bar and
// everything under it off from later palette changes (the night scheme).
class EqualTabBar : public QTabBar {
public:
    EqualTabBar(int stripHeight, QWidget* parent)
        : QTabBar(parent)
        , m_stripHeight(stripHeight)
    {
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const int tabs = std::max(1, count());
        // The pixels that do not divide evenly go to the last tabs, so the widths add up to the strip.
        const int share = width() / tabs + (index >= tabs - width() % tabs ? 1 : 0);
        return {share, m_stripHeight};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int m_stripHeight;
};

} // namespace

TabControl::TabControl(const QStringList& captions, int stripHeight, QWidget* parent)
    : QWidget(parent)
    , m_bar(new EqualTabBar(stripHeight, this))
    , m_stripHeight(stripHeight)
{
    m_bar->setExpanding(true);
    m_bar->setDrawBase(false);
    m_bar->setFocusPolicy(Qt::TabFocus);
    for (const QString& caption : captions) {
        m_bar->addTab(caption);
        auto* page = new QWidget(this);
        page->setBackgroundRole(QPalette::Button);
        page->setForegroundRole(QPalette::ButtonText);
        page->setAutoFillBackground(true);
        m_pages.append(page);
    }
    connect(m_bar, &QTabBar::currentChanged, this, &TabControl::showPage);
    showPage(m_bar->currentIndex());
}

int TabControl::currentIndex() const
{
    return m_bar->currentIndex();
}

void TabControl::setCurrentIndex(int index)
{
    m_bar->setCurrentIndex(index);
}

void TabControl::showPage(int index)
{
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == index);
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), m_stripHeight);
    for (QWidget* page : m_pages)
        page->setGeometry(0, m_stripHeight, width(), height() - m_stripHeight);
}

#include "TabControl.h"

#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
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
    // The tabs stand on a page frame, as in the style's own tab widget: the style
    // then draws the tab in front in the page's colour.
    void initStyleOption(QStyleOptionTab* option, int index) const override
    {
        QTabBar::initStyleOption(option, index);
        option->features |= QStyleOptionTab::HasFrame;
    }
    // Styles such as Fusion lay their keyboard focus mark, a translucent fill,
    // over the caption of the tab in front, which dims its strokes (full red
    // to 230, below readable on the night's black). Unsmoothed text drawn once
    // more on top covers exactly the same pixels, in the caption's own colour;
    // smoothed text would grow heavier, so it is left as the style drew it.
    void paintEvent(QPaintEvent* event) override
    {
        QTabBar::paintEvent(event);
        if (!hasFocus() || currentIndex() < 0 || !(font().styleStrategy() & QFont::NoAntialias)) return;
        QStyleOptionTab option;
        initStyleOption(&option, currentIndex());
        option.state &= ~QStyle::State_HasFocus;
        QStylePainter painter(this);
        painter.drawControl(QStyle::CE_TabBarTabLabel, option);
    }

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
    // Button face behind everything; the page frame the style draws on top of it
    // shows through the pages, which paint nothing of their own.
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
    setAutoFillBackground(true);
    for (const QString& caption : captions) {
        m_bar->addTab(caption);
        auto* page = new QWidget(this);
        page->setBackgroundRole(QPalette::Button);
        page->setForegroundRole(QPalette::ButtonText);
        m_pages.append(page);
    }
    m_bar->raise(); // the tab in front covers the frame's top line where it joins its page
    connect(m_bar, &QTabBar::currentChanged, this, &TabControl::showPage);
    connect(m_bar, &QTabBar::currentChanged, this, qOverload<>(&QWidget::update));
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
    // The old page goes first: while both are shown, hiding the control that
    // has the keyboard would pass it on to a control of the new page.
    for (int i = 0; i < m_pages.size(); ++i) {
        if (i != index) m_pages[i]->hide();
    }
    if (index >= 0 && index < m_pages.size()) m_pages[index]->show();
}

void TabControl::paintEvent(QPaintEvent*)
{
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = m_bar->shape();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.tabBarSize = m_bar->size();
    frame.tabBarRect = m_bar->geometry();
    frame.selectedTabRect = m_bar->tabRect(m_bar->currentIndex()).translated(m_bar->pos());
    // The style says how far its page frame reaches up under the tabs.
    frame.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &frame, this);
    QStylePainter painter(this);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), m_stripHeight);
    for (QWidget* page : m_pages)
        page->setGeometry(0, m_stripHeight, width(), height() - m_stripHeight);
}

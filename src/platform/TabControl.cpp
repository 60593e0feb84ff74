#include "TabControl.h"

#include <QTabBar>

TabControl::TabControl(const QStringList& captions, int stripHeight, QWidget* parent)
    : QWidget(parent)
    , m_bar(new QTabBar(this))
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
    // Each tab takes an equal share of the strip.
    const int count = std::max(1, static_cast<int>(m_pages.size()));
    const QString share = QStringLiteral("QTabBar::tab { width: %1px; height: %2px; padding: 0px; }")
                              .arg(width() / count - 2)
                              .arg(m_stripHeight - 2);
    m_bar->setStyleSheet(share);
    m_bar->setGeometry(0, 0, width(), m_stripHeight);
    for (QWidget* page : m_pages)
        page->setGeometry(0, m_stripHeight, width(), height() - m_stripHeight);
}

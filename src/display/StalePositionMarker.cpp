#include "StalePositionMarker.h"

#include "StalePositionToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

StalePositionMarker::StalePositionMarker(QWidget* box)
    : QObject(box)
    , m_box(box)
{
    // "At least one second" must not come early, as a coarse timer may.
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &StalePositionMarker::markStale);
    box->installEventFilter(this);
}

void StalePositionMarker::markRead()
{
    m_lastRead = QDateTime::currentDateTime();
    if (m_expecting) m_deadline.start();
    if (!m_stale) return;
    m_stale = false;
    refreshColors();
}

void StalePositionMarker::markStale()
{
    if (m_stale) return;
    m_stale = true;
    refreshColors();
}

void StalePositionMarker::expectReadingWithin(int milliseconds)
{
    m_expecting = true;
    m_deadline.start(milliseconds);
}

void StalePositionMarker::stopExpecting()
{
    m_expecting = false;
    m_deadline.stop();
}

QString StalePositionMarker::toolTipText() const
{
    if (!m_stale || !m_lastRead.isValid()) return {};
    return LastReadText(m_lastRead, QDateTime::currentDateTime());
}

void StalePositionMarker::refreshColors()
{
    if (!m_stale) {
        // An empty palette sets no role of its own: the box follows the desktop again.
        m_box->setPalette(QPalette());
        return;
    }
    // Only the text colour is the box's own; everything else still follows
    // the desktop. Taken afresh at each change of scheme, so that it is grey
    // by day and a dim red at night.
    const QColor dimmed = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, dimmed);
    m_recolouring = true;
    m_box->setPalette(palette);
    m_recolouring = false;
}

bool StalePositionMarker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box) return false;
    // The desktop's scheme changed (night vision switched, a dark theme) and
    // reached the box; the box's own change below comes back here once more.
    if (event->type() == QEvent::PaletteChange) {
        if (m_stale && !m_recolouring) refreshColors();
        return false;
    }
    if (event->type() != QEvent::ToolTip) return false;
    // Made when asked for, so that the age is right however long it has been.
    const QString text = toolTipText();
    if (text.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, m_box);
    return true;
}

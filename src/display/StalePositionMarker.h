#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class QWidget;

// Marks a shown position that is no longer live: its text is drawn in the
// palette's disabled text colour, and its tooltip tells when it was read. The
// text itself is never touched. While readings are expected, a single deadline
// timer waits for the next one; nothing runs while nothing is expected.
class StalePositionMarker : public QObject {
    Q_OBJECT
public:
    explicit StalePositionMarker(QWidget* box);

    // A position was just read: the normal colour is back.
    void markRead();
    // The position shown is no longer live.
    void markStale();
    bool isStale() const { return m_stale; }

    // Marks the position stale unless another is read within this time;
    // every reading starts the wait again.
    void expectReadingWithin(int milliseconds);
    void stopExpecting();
    bool isExpecting() const { return m_expecting; }
    // Whether the wait for the next reading is running (it has not run out).
    bool isWaiting() const { return m_deadline.isActive(); }

    // Empty while the position is live or none has been read yet.
    QString toolTipText() const;
    // The desktop's colours changed (the night scheme, a dark theme).
    void refreshColors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box;
    QTimer m_deadline;
    QDateTime m_lastRead;
    bool m_stale = false;
    bool m_expecting = false;
    bool m_recolouring = false;
};

/*
 * Collects bytes from a descriptor, cuts them into lines and hands each valid number to the turnTo
 * callback. An unfinished line waits in m_pending for the next read.
 */
#include "HandOnKnob.h"

#include <QSocketNotifier>

#include <cmath>
#include <unistd.h>

HandOnKnob::HandOnKnob(int descriptor, std::function<void(double)> turnTo, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_turnTo(std::move(turnTo))
    , m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &HandOnKnob::onReadable);
}

bool HandOnKnob::parsePosition(const QByteArray& line, double* position)
{
    bool ok = false;
    // QByteArray::toDouble reads the C locale's format only.
    const double value = line.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return false;
    *position = value;
    return true;
}

void HandOnKnob::onReadable()
{
    char buffer[4096];
    const ssize_t count = ::read(m_descriptor, buffer, sizeof buffer);
    if (count <= 0) {
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // end.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, count);
    qsizetype end;
    // "1.5\n2." gives 1.5 and leaves "2." pending.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        double position = 0;
        if (parsePosition(m_pending.left(end), &position)) m_turnTo(position);
        m_pending.remove(0, end + 1);
    }
    // A writer that never ends a line cannot make the simulator grow without bound.
    if (m_pending.size() > 1024) m_pending.clear();
}

#pragma once

#include "widgets/MessageBox.h"

#include <QString>
#include <QStringList>

#include <ctime>

// Keeps what the window would tell, so that a run is never held by a box.
class SilentMessages : public MessageBox {
public:
    void show(const QString& text) override { shown.append(text); }
    QStringList shown;
};

// The CPU time this process has used, in seconds.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

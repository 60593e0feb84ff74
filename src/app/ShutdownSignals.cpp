#include "ShutdownSignals.h"

#include "widgets/MessageBox.h"

#include <QApplication>
#include <QWidget>

#include <csignal>

ShutdownSignals::ShutdownSignals(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_pipe({SIGTERM, SIGINT, SIGHUP})
{
    connect(&m_pipe, &SignalPipe::received, this, &ShutdownSignals::onSignal);
}

ShutdownSignals::~ShutdownSignals()
{
    ModalMessageBox::setUnattended(false);
}

void ShutdownSignals::onSignal()
{
    // The session is going away: a box now would stop shut-down until someone
    // clicks it, and a logout would wait on it.
    ModalMessageBox::setUnattended(true);
    // A message box open at that moment would hold the window's close back.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    m_window->close();
}

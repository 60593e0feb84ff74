#pragma once

#include "platform/MessageBox.h"

#include <QStringList>

#include <functional>

// Takes the place of the modal box: records each text, and can run something
// while "the box is open" (timers ticking under it, for instance).
class RecordingMessageBox : public MessageBox {
public:
    void show(const QString& text) override
    {
        shown.append(text);
        if (whileOpen) whileOpen();
    }

    QStringList shown;
    std::function<void()> whileOpen;
};

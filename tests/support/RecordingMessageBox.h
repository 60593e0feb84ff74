#pragma once

#include "widgets/MessageBox.h"

#include <QStringList>

#include <functional>

// Takes the place of the modal box: records each text, and can run something
// while "the box is open" (timers ticking under it, for instance).
class RecordingMessageBox : public MessageBox {
public:
    void show(const QString& text) override { showWithDetail(text, {}); }
    void showWithDetail(const QString& text, const QString& detail) override
    {
        shown.append(text);
        details.append(detail);
        if (whileOpen) whileOpen();
    }

    QStringList shown;
    QStringList details; // the second line of each box, empty where there was none
    std::function<void()> whileOpen;
};

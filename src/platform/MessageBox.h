#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

// The box itself, titled "ZelmarFocus", an OK button only, no icon.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text);

// The program's messages: modal, titled "ZelmarFocus", an OK button only, no icon.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Returns once the user has closed the box.
    virtual void show(const QString& text) = 0;
};

class ModalMessageBox : public MessageBox {
public:
    explicit ModalMessageBox(QWidget* parent);
    void show(const QString& text) override;

    // Once the session is ending nobody is there to answer a box, and an open
    // box would hold a logout up: from then on each message goes to standard
    // error as one line instead, and so does the text of a box that was open.
    static void setUnattended(bool unattended);

private:
    QWidget* m_parent;
};

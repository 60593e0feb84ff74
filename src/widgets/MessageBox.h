#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

// The box itself, titled "ZelmarFocus", an OK button only, no icon.
// A detail, when there is one, is a second, smaller line under the text.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, const QString& detail = {});

// The program's messages: modal, titled "ZelmarFocus", an OK button only, no icon.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Returns once the user has closed the box.
    virtual void show(const QString& text) = 0;
    // The same box with a second, smaller line under the text: what lies
    // behind the message. An empty detail gives the plain box.
    virtual void showWithDetail(const QString& text, const QString& detail)
    {
        (void)detail;
        show(text);
    }
};

class ModalMessageBox : public MessageBox {
public:
    explicit ModalMessageBox(QWidget* parent);
    void show(const QString& text) override;
    void showWithDetail(const QString& text, const QString& detail) override;

    // Once the session is ending nobody is there to answer a box, and an open
    // box would hold a logout up: from then on each message goes to standard
    // error as one line instead, and so does the text of a box that was open.
    static void setUnattended(bool unattended);

private:
    QWidget* m_parent;
};

#include "MessageBox.h"

#include <QMessageBox>

ModalMessageBox::ModalMessageBox(QWidget* parent)
    : m_parent(parent)
{
}

void ModalMessageBox::show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZelmarFocus"), text, QMessageBox::Ok,
                    m_parent);
    box.setObjectName(QStringLiteral("ZelmarFocusMessage"));
    box.exec();
}

#include "MessageBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

ModalMessageBox::ModalMessageBox(QWidget* parent)
    : m_parent(parent)
{
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("ZelmarFocus"), text,
                                             QMessageBox::Ok, parent);
    // Messages may name a file; a name is shown as it is, never as markup.
    box->setTextFormat(Qt::PlainText);
    // Some desktops put a coloured tick on OK; the box carries no picture at all.
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    return box;
}

void ModalMessageBox::show(const QString& text)
{
    MakeMessageBox(m_parent, text)->exec();
}

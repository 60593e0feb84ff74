#include "MessageBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace {
bool unattended = false;

void printOneLine(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QChar(' ');
    }
    std::fprintf(stderr, "zelmarfocus: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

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
    if (!unattended) MakeMessageBox(m_parent, text)->exec();
    // Also when the session ended while the box was open: it went unread.
    if (unattended) printOneLine(text);
}

void ModalMessageBox::setUnattended(bool value)
{
    unattended = value;
}

#include "MessageBox.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

namespace {
bool unattended = false;
constexpr double kDetailScale = 0.85;
constexpr int kDetailColumns = 60;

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

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, const QString& detail)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("ZelmarFocus"), text,
                                             QMessageBox::Ok, parent);
    // Messages may name a file; a name is shown as it is, never as markup.
    box->setTextFormat(Qt::PlainText);
    // Some desktops put a coloured tick on OK; the box carries no picture at all.
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    if (!detail.isEmpty()) {
        box->setInformativeText(detail);
        // The detail names a device path, shown as it is; it is the smaller line.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            QFont smaller = label->font();
            smaller.setPointSizeF(smaller.pointSizeF() * kDetailScale);
            label->setFont(smaller);
            // The box is as narrow as its short text; a path with its reason
            // would wrap into a column of fragments.
            const int room = QFontMetrics(smaller).averageCharWidth() * kDetailColumns;
            label->setMinimumWidth(std::min(QFontMetrics(smaller).horizontalAdvance(detail), room));
        }
    }
    return box;
}

void ModalMessageBox::show(const QString& text)
{
    if (!unattended) MakeMessageBox(m_parent, text)->exec();
    // Also when the session ended while the box was open: it went unread.
    if (unattended) printOneLine(text);
}

void ModalMessageBox::showWithDetail(const QString& text, const QString& detail)
{
    if (!unattended) MakeMessageBox(m_parent, text, detail)->exec();
    if (unattended) printOneLine(detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
}

void ModalMessageBox::setUnattended(bool value)
{
    unattended = value;
}

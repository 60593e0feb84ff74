#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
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
const QString kTitle = QStringLiteral("ZelmarFocus");

// Window managers shorten a title that does not fit between the title bar's
// icon and buttons ("Ze…us"). Room for the whole title in the title font, in
// bold as most title bars draw it, and for the icon and three buttons, each
// taken as a square twice the title's line height.
int TitleBarWidth(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 4 * 2 * metrics.height();
}

// Centres the text across the whole box: Qt keeps a column for an icon that
// this box has not.
void CentreText(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // The message and, where there is one, the smaller line under it.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || grid->indexOf(label) < 0) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        grid->addWidget(label, row, 0, rows, grid->columnCount());
        label->setAlignment(Qt::AlignCenter);
    }
}

// The box never gets narrower than its title bar needs; the button row is
// what stretches, so a long text still gets the width it needs on its own.
void MakeRoomForTitle(QMessageBox& box)
{
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons || !box.layout()) return;
    const QMargins margins = box.layout()->contentsMargins();
    buttons->setMinimumWidth(TitleBarWidth(box.windowTitle()) - margins.left() - margins.right());
}
} // namespace

ModalMessageBox::ModalMessageBox(QWidget* parent)
    : m_parent(parent)
{
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, const QString& detail)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, parent);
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
    CentreText(*box);
    MakeRoomForTitle(*box);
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

#include "widgets/DropDownList.h"

#include <QAbstractItemView>

DropDownList::DropDownList(QWidget* parent)
    : QComboBox(parent)
{
}

void DropDownList::setListPalette(const QPalette& palette)
{
    m_listPalette = palette;
    if (m_listMade) view()->setPalette(palette);
}

void DropDownList::withList(std::function<void(QAbstractItemView*)> setUp)
{
    if (m_listMade)
        setUp(view());
    else
        m_setUps.push_back(std::move(setUp));
}

void DropDownList::showPopup()
{
    makeList();
    QComboBox::showPopup();
}

void DropDownList::makeList()
{
    if (m_listMade) return;
    m_listMade = true;
    QAbstractItemView* list = view();
    if (m_listPalette) list->setPalette(*m_listPalette);
    for (const auto& setUp : m_setUps)
        setUp(list);
    m_setUps.clear();
}

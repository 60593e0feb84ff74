#pragma once

#include <QComboBox>
#include <QPalette>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;

// A combo box whose drop-down list is made when it is first opened. Qt makes
// the list, with its item view, header and delegate code, as soon as anyone
// asks for it; most runs never open it, so what the window sets on the list
// waits until then.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

    // The open list's colours, now if the list is made, else when it is.
    void setListPalette(const QPalette& palette);
    // Runs now if the list is made, else when it is first opened.
    void withList(std::function<void(QAbstractItemView*)> setUp);

    void showPopup() override;

private:
    void makeList();

    bool m_listMade = false;
    std::optional<QPalette> m_listPalette;
    std::vector<std::function<void(QAbstractItemView*)>> m_setUps;
};

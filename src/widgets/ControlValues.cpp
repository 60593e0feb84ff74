#include "ControlValues.h"

#include <QCheckBox>
#include <QComboBox>

int CheckBoxValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

bool SetCheckBoxValue(QCheckBox* box, int value)
{
    if (value < 0 || value > 2) return false;
    constexpr Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    box->setCheckState(states[value]);
    return true;
}

void KeepGrayedForCode(QCheckBox* box)
{
    // Qt makes a box tristate when code grays it; once it leaves grayed, the
    // user's clicks go between checked and unchecked again.
    QObject::connect(box, &QCheckBox::stateChanged, box, [box](int state) {
        if (state != Qt::PartiallyChecked) box->setTristate(false);
    });
}

bool SetListIndex(QComboBox* list, int index)
{
    if (index < -1 || index >= list->count()) return false;
    list->setCurrentIndex(index);
    return true;
}

#pragma once

class QCheckBox;
class QComboBox;

// Check boxes take the values 0 (unchecked), 1 (checked) and 2 (grayed). Setting
// a value from code runs the box's handler when the value changes, as a click
// would; any other value is refused and leaves the box as it was.
int CheckBoxValue(const QCheckBox* box);
bool SetCheckBoxValue(QCheckBox* box, int value);
// Grayed (2) can be set from code only, never reached by clicking.
void KeepGrayedForCode(QCheckBox* box);

// List index -1 (no entry) to count - 1; any other index is refused.
bool SetListIndex(QComboBox* list, int index);

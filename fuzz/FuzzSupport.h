#pragma once

#include <QString>

// What every fuzz target shares: the locale taken from the environment as the
// program takes it, and a failure that libFuzzer records with its input.

// setlocale(LC_ALL, "") as QCoreApplication does; aborts when the locale that
// LC_ALL or LANG names is not installed, so a run never passes in the C locale
// by mistake.
void UseEnvironmentLocale();

// Prints what broke and aborts: libFuzzer saves the input that did it.
[[noreturn]] void FuzzFailure(const char* property, const QString& detail);

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition)) FuzzFailure(#condition, detail);                                                   \
    } while (false)

// A position text as the window shows it: digits, the user's decimal separator,
// exactly five decimals, a minus only before a non-zero value, and it reads back
// within half a unit of the fifth decimal (plus the single's own rounding).
void CheckPositionText(float value, const QString& text);

// Shows a text with its control characters and non-ASCII characters spelled out.
QString Escaped(const QString& text);

/*
 * Sets the identity through Qt's static setters, which need no application object to exist.
 */
#include "app/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

#if !defined(ZELMAR_VERSION) || !defined(ZELMAR_APP_ID)
#error "ZELMAR_VERSION and ZELMAR_APP_ID must come from the build"
#endif

void SetApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("ZelmarFocus"));
    // Both build macros must expand to quoted literals, since QStringLiteral accepts nothing else.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMAR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZELMAR_APP_ID));
}

#include "TextSmoothing.h"

#include "widgets/FittingLineEdit.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// Fully hinted as well: unsmoothed glyphs placed at fractional advances
// would stand unevenly apart ("Tim e").
QFont unsmoothed(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The font a widget was given: a box that shrinks its text to fit draws with a
// smaller one, which must not become its size to start from.
QFont givenFont(const QWidget* widget)
{
    if (const auto* box = qobject_cast<const FittingLineEdit*>(widget)) return box->baseFont();
    return widget->font();
}

int depthOf(const QWidget* widget)
{
    int depth = 0;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        ++depth;
    return depth;
}

} // namespace

void TextSmoothing::turnOff()
{
    if (isOff()) return;
    m_applicationFont = QApplication::font();
    // Only the widgets that chose a style strategy of their own need it said
    // again; the others inherit it from their parent or the application. All
    // are taken before any is changed: a change passes on to some of the others
    // (the open list of a drop-down list takes the list's font).
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        const QFont font = givenFont(widget);
        if (widget->testAttribute(Qt::WA_SetFont) && (font.resolveMask() & QFont::StyleStrategyResolved))
            m_given.append({widget, font, depthOf(widget)});
    }
    // Parents first, both ways: a child given its font while its parent's is
    // still the other one would take the parent's parts for its own (a box that
    // shrinks its text to fit keeps what it inherits in the font it draws with).
    std::stable_sort(m_given.begin(), m_given.end(),
                     [](const GivenFont& a, const GivenFont& b) { return a.depth < b.depth; });
    QApplication::setFont(unsmoothed(*m_applicationFont));
    for (const GivenFont& given : std::as_const(m_given)) {
        if (given.widget) given.widget->setFont(unsmoothed(given.font));
    }
}

void TextSmoothing::restore()
{
    if (!isOff()) return;
    QApplication::setFont(*m_applicationFont);
    for (const GivenFont& given : std::as_const(m_given)) {
        if (given.widget) given.widget->setFont(given.font);
    }
    m_given.clear();
    m_applicationFont.reset();
}

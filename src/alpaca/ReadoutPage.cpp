#include "ReadoutPage.h"

#include <QFile>

namespace {

std::string Resource(const char* name)
{
    QFile file(QStringLiteral(":/page/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

} // namespace

ReadoutPage::ReadoutPage()
{
    const std::string html = Resource("index.html");
    m_files = {
        {"/", "text/html; charset=utf-8", html},
        {"/readout", "text/html; charset=utf-8", html},
        {"/readout.js", "text/javascript; charset=utf-8", Resource("readout.js")},
        {"/readout.css", "text/css; charset=utf-8", Resource("readout.css")},
    };
}

const PageFile* ReadoutPage::find(const std::string& path) const
{
    for (const PageFile& file : m_files)
        if (file.path == path) return &file;
    return nullptr;
}

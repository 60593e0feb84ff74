#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// The user that tests run as when they must not be root (root passes every
// permission and every exclusive claim on a line).
inline constexpr uid_t kNormalUser = 65534;

// An executable the normal user can run: the file itself when every folder on
// its way lets that user through, else a copy in a folder of its own that
// does (a checkout under a private home folder, as CI's may be).
class RunnableByNormalUser {
public:
    explicit RunnableByNormalUser(const QString& executable)
        : m_path(executable)
    {
        const QString id = QString::number(kNormalUser);
        const int reachable =
            QProcess::execute(QStringLiteral("setpriv"),
                              {"--reuid=" + id, "--regid=" + id, "--clear-groups", "test", "-x", executable});
        if (reachable == 0 || !m_copies.isValid()) return;
        QFile::setPermissions(m_copies.path(), QFileDevice::Permissions(0x7755));
        const QString copy = m_copies.filePath(QFileInfo(executable).fileName());
        if (QFile::copy(executable, copy)) m_path = copy;
    }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_copies;
    QString m_path;
};

#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes a folder read-only (and, when asked, the files in it) while it lives,
// also when the tests run as root: root's override of file permissions is
// switched off for the calling thread meanwhile, so the store meets the same
// refusals a user would.
class ReadOnlyFolder {
public:
    enum class Files { writable, readOnly };

    explicit ReadOnlyFolder(const QString& folder, Files files = Files::writable)
        : m_folder(folder)
    {
        dropPermissionOverride();
        if (files == Files::readOnly)
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                protect(file.filePath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        protect(folder,
                QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    ~ReadOnlyFolder() { release(); }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Writable again, as before.
    void release()
    {
        for (auto it = m_changed.crbegin(); it != m_changed.crend(); ++it)
            QFile::setPermissions(it->first, it->second);
        m_changed.clear();
        if (m_dropped) {
            syscall(SYS_capset, &m_header, m_saved);
            m_dropped = false;
        }
    }

private:
    void protect(const QString& path, QFileDevice::Permissions permissions)
    {
        m_changed.append({path, QFileInfo(path).permissions()});
        QFile::setPermissions(path, permissions);
    }

    void dropPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }

    QString m_folder;
    QList<std::pair<QString, QFileDevice::Permissions>> m_changed;
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

#include "FileIdentity.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <QFile>

namespace
{
qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

// The file systems whose inodes keep written and changed times to the nanosecond (statfs's f_type).
bool keepsNanoseconds(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // F2FS
    case 0x2FC12FC1: // ZFS
    case 0x794C7630: // overlayfs, whose times are its upper file system's
        return true;
    default:
        return false;
    }
}
} // namespace

FileIdentity::FileIdentity(qint64 device, qint64 inode, qint64 size, qint64 modifiedNs, qint64 changedNs)
    : m_device(device)
    , m_inode(inode)
    , m_size(size)
    , m_modifiedNs(modifiedNs)
    , m_changedNs(changedNs)
{
}

FileIdentity FileIdentity::of(const QString& path)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return FileIdentity();
    return FileIdentity(qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                        nanoseconds(status.st_mtim), nanoseconds(status.st_ctim));
}

bool FileIdentity::timesAreExact(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct statfs system {
    };
    struct stat status {
    };
    if (::statfs(name.constData(), &system) != 0 || !keepsNanoseconds(system.f_type) ||
        ::lstat(name.constData(), &status) != 0)
        return false;
    return status.st_mtim.tv_nsec != 0 || status.st_ctim.tv_nsec != 0;
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size &&
           m_modifiedNs == other.m_modifiedNs && m_changedNs == other.m_changedNs;
}

bool FileIdentity::heldBy(const FileIdentity& now) const
{
    return isValid() && m_device == now.m_device && m_inode == now.m_inode && m_size == now.m_size &&
           m_modifiedNs == now.m_modifiedNs && (m_changedNs == 0 || m_changedNs == now.m_changedNs);
}

#pragma once

#include <QString>
#include <QtGlobal>

// Which file a path names, and in what state: its device and inode, its size, the time it was last
// written and the time its inode last changed. A file that is replaced, rewritten or touched since
// gives another identity, so a stored identity tells "the very file, unchanged": the change time
// cannot be set back by any program, so an edit that restores the size and the written time still
// shows. A link at the path is the file itself, never followed. Any thread.
class FileIdentity
{
public:
    FileIdentity() = default;
    // `changedNs` 0: not known (an identity stored before change times were kept).
    FileIdentity(qint64 device, qint64 inode, qint64 size, qint64 modifiedNs, qint64 changedNs = 0);

    // The identity of what is at `path` now; invalid when nothing is there.
    static FileIdentity of(const QString& path);
    // Whether the file system holding `path` keeps file times to the nanosecond, so that the identity
    // of a file there is proof that it is unchanged. False where times are coarse (FAT, exFAT, NTFS
    // through FUSE, network shares and any file system not known to keep them), and for a file whose
    // two times have no fraction of a second at all, as on an ext4 made with small inodes.
    static bool timesAreExact(const QString& path);

    bool isValid() const { return m_inode != 0; }
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    // Whether `now`, an identity just taken, is this stored one's file unchanged; a stored identity
    // without a change time is held to the other four.
    bool heldBy(const FileIdentity& now) const;

    qint64 device() const { return m_device; }
    qint64 inode() const { return m_inode; }
    qint64 size() const { return m_size; }
    qint64 modifiedNs() const { return m_modifiedNs; }
    qint64 changedNs() const { return m_changedNs; }

private:
    qint64 m_device = 0;
    qint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
};

#include "PackageDirectory.h"

#include <cstring>

#include <zlib.h>

#include <QFile>
#include <QHash>
#include <QPair>
#include <QtEndian>

namespace
{
const qint64 kEndSize = 22; // the end record without its comment
const qint64 kMaxComment = 0xFFFF;
const qint64 kLocatorSize = 20; // the ZIP64 locator, right before the end record
const qint64 kEnd64Size = 56;   // the ZIP64 end record, right before its locator
const qint64 kHeaderSize = 46;  // a directory entry without its name, extra field and comment
const quint16 kUnicodePathField = 0x7075;

quint16 u16(const char* at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 u32(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

quint64 u64(const char* at)
{
    return qFromLittleEndian<quint64>(at);
}

bool hasSignature(const QByteArray& bytes, qint64 at, const char* signature)
{
    return at >= 0 && bytes.size() - at >= 4 && std::memcmp(bytes.constData() + at, signature, 4) == 0;
}

QByteArray readAt(QFile& file, qint64 at, qint64 size)
{
    if (at < 0 || !file.seek(at))
        return QByteArray();
    return file.read(size);
}
} // namespace

bool PackageDirectory::read(const QString& path, QString* reason)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    const qint64 window = qMin(size, kEndSize + kMaxComment);
    const QByteArray tail = readAt(file, size - window, window);
    if (tail.size() != window) {
        *reason = "it cannot be read";
        return false;
    }
    // Readers take the last end record that holds together; what follows it is not theirs to read.
    bool found = false;
    for (qint64 at = window - kEndSize; at >= 0 && !found; --at) {
        if (hasSignature(tail, at, "PK\x05\x06"))
            found = takeEndRecord(file, tail.mid(int(at), int(kEndSize)), size - window + at);
    }
    if (!found) {
        *reason = "Not a zip archive";
        return false;
    }
    if (m_directorySize > kMaxDirectoryBytes) {
        *reason = QString("its directory is larger than %1 MB").arg(kMaxDirectoryBytes / (1024 * 1024));
        return false;
    }
    const QByteArray directory = readAt(file, m_directoryAt, m_directorySize);
    if (directory.size() != m_directorySize) {
        *reason = "its directory cannot be read";
        return false;
    }
    return readEntries(directory, reason);
}

bool PackageDirectory::takeEndRecord(QFile& file, const QByteArray& record, qint64 at)
{
    const char* end = record.constData();
    const qint64 endOfPackage = at + kEndSize + u16(end + 20);
    if (endOfPackage > file.size())
        return false;
    quint32 disk = u16(end + 4);
    quint32 directoryDisk = u16(end + 6);
    quint64 onThisDisk = u16(end + 8);
    quint64 count = u16(end + 10);
    quint64 size = u32(end + 12);
    quint64 offset = u32(end + 16);
    qint64 directoryEnd = at;
    // As libzip does: a ZIP64 locator right before the end record means the ZIP64 record counts.
    if (hasSignature(readAt(file, at - kLocatorSize, 4), 0, "PK\x06\x07")) {
        directoryEnd = at - kLocatorSize - kEnd64Size;
        const QByteArray record64 = readAt(file, directoryEnd, kEnd64Size);
        if (record64.size() != kEnd64Size || !hasSignature(record64, 0, "PK\x06\x06"))
            return false;
        const char* end64 = record64.constData();
        disk = u32(end64 + 16);
        directoryDisk = u32(end64 + 20);
        onThisDisk = u64(end64 + 24);
        count = u64(end64 + 32);
        size = u64(end64 + 40);
        offset = u64(end64 + 48);
    }
    // A package is one file: an archive split over disks is none.
    if (disk != 0 || directoryDisk != 0 || onThisDisk != count)
        return false;
    // The directory ends where the end records begin; bytes in front of the package shift it all.
    if (size > quint64(directoryEnd) || offset > quint64(directoryEnd) - size)
        return false;
    const qint64 start = directoryEnd - qint64(size) - qint64(offset);
    if (count > 0 && !hasSignature(readAt(file, start + qint64(offset), 4), 0, "PK\x01\x02"))
        return false;
    m_start = start;
    m_length = endOfPackage - start;
    m_directoryAt = start + qint64(offset);
    m_directorySize = qint64(size);
    m_count = count;
    return true;
}

bool PackageDirectory::readEntries(const QByteArray& directory, QString* reason)
{
    // The walk goes by the directory's own bytes, at least one header further each step; the count
    // that the end record gives is only compared at the end.
    const qint64 total = directory.size();
    qint64 at = 0;
    while (at < total) {
        if (total - at < kHeaderSize || !hasSignature(directory, at, "PK\x01\x02")) {
            *reason = "its directory is damaged";
            return false;
        }
        const char* header = directory.constData() + at;
        const qint64 nameSize = u16(header + 28);
        const qint64 extraSize = u16(header + 30);
        const qint64 commentSize = u16(header + 32);
        if (total - at - kHeaderSize < nameSize + extraSize + commentSize) {
            *reason = "its directory is damaged";
            return false;
        }
        const char* name = header + kHeaderSize;
        m_entries << entryOf(QByteArray(name, int(nameSize)), QByteArray(name + nameSize, int(extraSize)));
        at += kHeaderSize + nameSize + extraSize + commentSize;
    }
    if (quint64(m_entries.size()) != m_count) {
        *reason = QString("its directory holds %1 of %2 entries").arg(m_entries.size()).arg(m_count);
        return false;
    }
    return true;
}

PackageDirectory::Entry PackageDirectory::entryOf(const QByteArray& name, const QByteArray& extra)
{
    Entry entry;
    entry.name = name;
    // Like libzip, the first Unicode path field only, and only when it was written for this very name
    // (its CRC says so).
    int at = 0;
    while (extra.size() - at >= 4) {
        const quint16 id = u16(extra.constData() + at);
        const int size = u16(extra.constData() + at + 2);
        if (extra.size() - at - 4 < size)
            break;
        if (id == kUnicodePathField) {
            const char* field = extra.constData() + at + 4;
            const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()));
            if (size >= 5 && field[0] == 1 && u32(field + 1) == crc) {
                entry.unicodeName = QByteArray(field + 5, size - 5);
                entry.hasUnicodeName = true;
            }
            break;
        }
        at += 4 + size;
    }
    return entry;
}

QByteArray PackageDirectory::shownName(int index) const
{
    const Entry& entry = m_entries.at(index);
    return entry.hasUnicodeName ? entry.unicodeName : entry.name;
}

QString PackageDirectory::textOf(const QByteArray& name)
{
    // A name that is no UTF-8 is taken byte for byte, so that two different ones never read alike.
    const QString text = QString::fromUtf8(name.constData(), name.size());
    return text.toUtf8() == name ? text : QString::fromLatin1(name.constData(), name.size());
}

QString PackageDirectory::twiceNamedPart() const
{
    // Every name an entry goes by, folded, with the entry that gave it first and its spelling there.
    QHash<QString, QPair<int, QString>> owners;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        QList<QByteArray> names{entry.name};
        if (entry.hasUnicodeName)
            names << entry.unicodeName;
        for (const QByteArray& name : names) {
            const QString text = textOf(name);
            const auto owner = owners.constFind(text.toCaseFolded());
            if (owner == owners.constEnd())
                owners.insert(text.toCaseFolded(), qMakePair(i, text));
            else if (owner->first != i)
                return owner->second;
        }
    }
    return QString();
}

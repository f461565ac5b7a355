#include "OleDirectory.h"

#include <QSet>
#include <QtEndian>

namespace
{
const QByteArray kSignature = QByteArray::fromHex("D0CF11E0A1B11AE1");
const int kHeaderSize = 512;
const int kHeaderFatEntries = 109; // the first FAT sector numbers, held in the header
const int kEntrySize = 128;
const quint32 kFree = 0xFFFFFFFF;

quint16 u16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
} // namespace

bool OleDirectory::load(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        *error = "cannot be read";
        return false;
    }
    m_size = m_file.size();
    return readHeader(error) && readFatLocations(error) && readEntries(error);
}

bool OleDirectory::readHeader(QString* error)
{
    const QByteArray header = readAt(0, kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith(kSignature)) {
        *error = "no compound file header";
        return false;
    }
    m_sectorShift = u16(header, 0x1E);
    m_miniShift = u16(header, 0x20);
    // Version 3 files have 512-byte sectors, version 4 files 4096-byte ones; mini sectors are 64 bytes.
    if ((m_sectorShift != 9 && m_sectorShift != 12) || m_miniShift != 6) {
        *error = "its compound file header is invalid";
        return false;
    }
    m_miniCutoff = u32(header, 0x38);
    m_firstDirectory = u32(header, 0x30);
    // The header fills the first sector-sized block; sector n follows at block n + 1. Only whole
    // sectors count, so every sector below the count can be read whole.
    m_sectorCount = quint32(qBound<qint64>(0, (m_size >> m_sectorShift) - 1, kMaxRegular));
    return true;
}

bool OleDirectory::readFatLocations(QString* error)
{
    const QByteArray header = readAt(0, kHeaderSize);
    for (int i = 0; i < kHeaderFatEntries; ++i) {
        const quint32 sector = u32(header, 0x4C + 4 * i);
        if (sector <= kMaxRegular)
            m_fatSectors.append(sector);
    }
    // More FAT sector numbers follow in a chain of DIFAT sectors, the last number of each pointing on.
    const int perSector = (1 << m_sectorShift) / 4;
    QSet<quint32> visited;
    quint32 difat = u32(header, 0x44);
    while (difat <= kMaxRegular) {
        if (difat >= m_sectorCount || visited.contains(difat)) {
            *error = "its sector table is broken";
            return false;
        }
        visited.insert(difat);
        const QByteArray sector = readAt(sectorOffset(difat), 1 << m_sectorShift);
        if (sector.size() != 4 * perSector) {
            *error = "it is cut short";
            return false;
        }
        for (int i = 0; i < perSector - 1; ++i) {
            const quint32 fat = u32(sector, 4 * i);
            if (fat <= kMaxRegular)
                m_fatSectors.append(fat);
        }
        difat = u32(sector, 4 * (perSector - 1));
    }
    if (m_fatSectors.isEmpty()) {
        *error = "it has no sector table";
        return false;
    }
    return true;
}

bool OleDirectory::readEntries(QString* error)
{
    const int sectorSize = 1 << m_sectorShift;
    QSet<quint32> visited;
    quint32 sector = m_firstDirectory;
    while (sector <= kMaxRegular) {
        if (sector >= m_sectorCount || visited.contains(sector)) {
            *error = "its directory is broken";
            return false;
        }
        visited.insert(sector);
        const QByteArray bytes = readAt(sectorOffset(sector), sectorSize);
        if (bytes.size() != sectorSize) {
            *error = "it is cut short";
            return false;
        }
        for (int at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
            Entry entry;
            entry.type = quint8(bytes.at(at + 0x42));
            // The length counts bytes, the closing zero included; at most 32 UTF-16 characters.
            const int nameBytes = qBound(0, int(u16(bytes, at + 0x40)) - 2, 62);
            if (entry.type == 0 || nameBytes == 0)
                continue;
            entry.name =
                QString::fromUtf16(reinterpret_cast<const ushort*>(bytes.constData() + at), nameBytes / 2);
            entry.start = u32(bytes, at + 0x74);
            entry.size = qFromLittleEndian<quint64>(bytes.constData() + at + 0x78);
            if (m_sectorShift == 9) // version 3 files may leave garbage in the high half
                entry.size &= 0xFFFFFFFFu;
            m_entries.append(entry);
        }
        sector = next(sector);
    }
    if (m_entries.isEmpty() || m_entries.first().type != 5) {
        *error = "its directory has no root";
        return false;
    }
    return true;
}

QStringList OleDirectory::names() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        names << entry.name;
    return names;
}

bool OleDirectory::has(const QString& name) const
{
    return find(name) != nullptr;
}

const OleDirectory::Entry* OleDirectory::find(const QString& name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.type == 2 && entry.name == name)
            return &entry;
    }
    return nullptr;
}

QByteArray OleDirectory::head(const QString& name, int count)
{
    const Entry* entry = find(name);
    if (!entry || m_entries.isEmpty())
        return QByteArray();
    count = int(qMin<quint64>(quint64(qBound(0, count, 1 << m_miniShift)), entry->size));
    if (entry->size >= m_miniCutoff) {
        if (entry->start >= m_sectorCount)
            return QByteArray();
        return readAt(sectorOffset(entry->start), count);
    }
    // A small stream lies in the mini stream, itself a chain of sectors from the root entry's start.
    const quint64 position = quint64(entry->start) << m_miniShift;
    const quint64 steps = position >> m_sectorShift;
    if (steps >= m_sectorCount)
        return QByteArray();
    const quint32 sector = walk(m_entries.first().start, quint32(steps));
    if (sector > kMaxRegular)
        return QByteArray();
    return readAt(sectorOffset(sector) + qint64(position & ((1u << m_sectorShift) - 1)), count);
}

quint32 OleDirectory::walk(quint32 start, quint32 steps)
{
    QSet<quint32> visited;
    quint32 sector = start;
    for (quint32 i = 0; i < steps; ++i) {
        if (sector > kMaxRegular || sector >= m_sectorCount || visited.contains(sector))
            return kEnd;
        visited.insert(sector);
        sector = next(sector);
    }
    return sector < m_sectorCount ? sector : kEnd;
}

quint32 OleDirectory::next(quint32 sector)
{
    const quint32 perSector = (1u << m_sectorShift) / 4;
    const quint32 index = sector / perSector;
    if (index >= quint32(m_fatSectors.size()) || m_fatSectors.at(int(index)) >= m_sectorCount)
        return kFree;
    const QByteArray bytes = readAt(sectorOffset(m_fatSectors.at(int(index))) + 4 * (sector % perSector), 4);
    return bytes.size() == 4 ? u32(bytes, 0) : kFree;
}

qint64 OleDirectory::sectorOffset(quint32 sector) const
{
    return (qint64(sector) + 1) << m_sectorShift;
}

QByteArray OleDirectory::readAt(qint64 offset, int count)
{
    if (offset < 0 || count <= 0 || offset >= m_size || !m_file.seek(offset))
        return QByteArray();
    return m_file.read(count);
}

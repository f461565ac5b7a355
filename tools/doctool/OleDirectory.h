#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The directory of an OLE compound file (the container of Word and PowerPoint 97-2003 files, and of
// Word 6 and 95): the names of its streams and the first bytes of one of them. The file is hostile:
// every sector chain is walked with the sectors it visited and a bound of the file's own sector
// count, and every read is checked against the file's size; nothing read from the file sizes a loop
// or an allocation.
class OleDirectory
{
public:
    // Reads the directory; false with a reason in `error` when the file is not a readable compound file.
    bool load(const QString& path, QString* error);

    QStringList names() const;
    bool has(const QString& name) const;
    // Up to `count` (at most one mini sector, 64) first bytes of the stream `name`; empty when the
    // stream is missing or cannot be read.
    QByteArray head(const QString& name, int count);

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    bool readHeader(QString* error);
    bool readFatLocations(QString* error);
    bool readEntries(QString* error);
    QByteArray readAt(qint64 offset, int count);
    qint64 sectorOffset(quint32 sector) const;
    // The sector after `sector` in its chain, or a value past kMaxRegular at the end or on damage.
    quint32 next(quint32 sector);
    // The `steps`-th sector of the chain starting at `start`; kEnd when the chain is shorter or broken.
    quint32 walk(quint32 start, quint32 steps);
    const Entry* find(const QString& name) const;

    static constexpr quint32 kMaxRegular = 0xFFFFFFFA;
    static constexpr quint32 kEnd = 0xFFFFFFFE;

    QFile m_file;
    qint64 m_size = 0;
    int m_sectorShift = 9;
    int m_miniShift = 6;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstDirectory = kEnd;
    quint32 m_sectorCount = 0; // sectors the file holds: the bound of every walk
    QList<quint32> m_fatSectors;
    QList<Entry> m_entries;
};

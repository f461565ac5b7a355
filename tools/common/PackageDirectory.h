#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QFile;

// The central directory of a ZIP package (.docx, .pptx) as the programs that open packages find it.
// The end record is looked for from the file's end back over at most its own size and the longest
// comment, so bytes after it (a line feed that a download added) do not hide the package, and bytes
// before the first entry that its offsets do not count (a stub put in front) are found from where
// the directory ends. Each entry's name is kept as it stands and as an Info-ZIP Unicode path field
// gives it: some readers go by the one, some by the other, and libzip hands out only the latter. The
// work is bounded by the file: one look-back window and a directory of at most kMaxDirectoryBytes.
class PackageDirectory
{
public:
    static constexpr qint64 kMaxDirectoryBytes = 64 * 1024 * 1024;

    // Reads the directory of the file at `path`; false with a short reason when it has none.
    bool read(const QString& path, QString* reason);

    // Where the package's own bytes begin in the file, and how many there are up to the end of its
    // end record (its comment included).
    qint64 start() const { return m_start; }
    qint64 length() const { return m_length; }
    int entryCount() const { return m_entries.size(); }
    // The name of entry `index` as libzip gives it: the Unicode path field's name when the field
    // holds one for this entry, else the name as it stands.
    QByteArray shownName(int index) const;
    // A part that two entries name, by their names as they stand, by Unicode path fields or in other
    // letter cases (part names in a package are case-insensitive), spelt as the first names it; empty
    // when each entry names a part of its own.
    QString twiceNamedPart() const;

private:
    struct Entry {
        QByteArray name;
        QByteArray unicodeName;
        bool hasUnicodeName = false;
    };

    bool takeEndRecord(QFile& file, const QByteArray& record, qint64 at);
    bool readEntries(const QByteArray& directory, QString* reason);
    static Entry entryOf(const QByteArray& name, const QByteArray& extra);
    static QString textOf(const QByteArray& name);

    qint64 m_start = 0;
    qint64 m_length = 0;
    qint64 m_directoryAt = 0;
    qint64 m_directorySize = 0;
    quint64 m_count = 0;
    QList<Entry> m_entries;
};

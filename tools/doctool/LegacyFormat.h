#pragma once

#include <QString>

// What a legacy ".doc" or ".ppt" file holds, judged by its content rather than its name: a Word
// document (Word 2.0, Word 6 to 2003, RTF, or a web page saved under a Word name), a PowerPoint
// presentation (PowerPoint 95 to 2003), one that cannot be opened without its password, a damaged
// one, or none of these. LibreOffice picks the import filter itself; this only keeps from it what it
// would take for plain text (it reads any file it does not recognise as text) and what it would read
// as the other kind of document.
class LegacyFormat
{
public:
    enum class Kind { Unknown, Word, PowerPoint, PasswordProtected, Damaged };

    static LegacyFormat of(const QString& path);

    Kind kind() const { return m_kind; }
    // What the file was found to be, or why it could not be read: "a Word document",
    // "a compound file without a Word or PowerPoint document", "its directory is broken" …
    QString detail() const { return m_detail; }

private:
    LegacyFormat(Kind kind, const QString& detail);

    static LegacyFormat ofCompoundFile(const QString& path);
    static bool isWebPage(const QByteArray& head);

    Kind m_kind;
    QString m_detail;
};

#include "LegacyFormat.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include "OleDirectory.h"

namespace
{
// Enough of a file's start for every signature looked at, and for a web page's first tags.
const int kHeadSize = 4096;

const QByteArray kCompoundSignature = QByteArray::fromHex("D0CF11E0A1B11AE1");
// Word 2.0 for Windows files start with this magic (0xA5DB, little-endian).
const QByteArray kWord2Signature = QByteArray::fromHex("DBA5");
// The first word of a Word 6/95 and of a Word 97-2003 file information block.
const quint16 kWord6Ident = 0xA5DC;
const quint16 kWord97Ident = 0xA5EC;
// In the information block's flags at offset 10: the document is encrypted with a password.
const quint16 kWordEncrypted = 0x0100;

QByteArray headOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kHeadSize) : QByteArray();
}
} // namespace

LegacyFormat::LegacyFormat(Kind kind, const QString& detail)
    : m_kind(kind)
    , m_detail(detail)
{
}

LegacyFormat LegacyFormat::of(const QString& path)
{
    const QByteArray head = headOf(path);
    if (head.startsWith(kCompoundSignature))
        return ofCompoundFile(path);
    if (head.startsWith("{\\rtf"))
        return LegacyFormat(Kind::Word, "an RTF document");
    if (head.startsWith(kWord2Signature))
        return LegacyFormat(Kind::Word, "a Word 2.0 document");
    if (isWebPage(head))
        return LegacyFormat(Kind::Word, "a web page");
    return LegacyFormat(Kind::Unknown, "no Word or PowerPoint format");
}

LegacyFormat LegacyFormat::ofCompoundFile(const QString& path)
{
    OleDirectory directory;
    QString error;
    if (!directory.load(path, &error))
        return LegacyFormat(Kind::Damaged, error);
    // Office 2007 and later keep a password-protected .docx or .pptx in a compound file.
    if (directory.has("EncryptionInfo") && directory.has("EncryptedPackage"))
        return LegacyFormat(Kind::PasswordProtected, "an encrypted Office document");
    if (directory.has("WordDocument")) {
        const QByteArray fib = directory.head("WordDocument", 12);
        if (fib.size() < 12)
            return LegacyFormat(Kind::Damaged, "its Word document stream is cut short");
        const quint16 ident = qFromLittleEndian<quint16>(fib.constData());
        if (ident != kWord6Ident && ident != kWord97Ident)
            return LegacyFormat(Kind::Damaged, "its Word document stream has no Word header");
        if (qFromLittleEndian<quint16>(fib.constData() + 10) & kWordEncrypted)
            return LegacyFormat(Kind::PasswordProtected, "an encrypted Word document");
        return LegacyFormat(Kind::Word, "a Word document");
    }
    // "PowerPoint Document" in PowerPoint 97-2003 files, "PP40" in the older ones.
    if (directory.has("PowerPoint Document") || directory.has("PP40"))
        return LegacyFormat(Kind::PowerPoint, "a PowerPoint presentation");
    return LegacyFormat(Kind::Unknown, "a compound file without a Word or PowerPoint document");
}

bool LegacyFormat::isWebPage(const QByteArray& head)
{
    // "Export to Word" buttons write HTML, perhaps after a byte order mark, blanks or an XML
    // declaration, under a ".doc" name.
    QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    text = text.trimmed().toLower();
    if (!text.startsWith('<'))
        return false;
    return text.contains("<html") || text.contains("<!doctype html");
}

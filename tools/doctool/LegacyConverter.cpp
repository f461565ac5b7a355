#include "LegacyConverter.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "DocToolArguments.h"
#include "FilePlacement.h"
#include "LegacyFormat.h"
#include "OfficeRun.h"

namespace
{
// A large document takes LibreOffice a minute or two; a file it cannot load, about a second.
const int kConvertTimeoutMs = 4 * 60 * 1000;

QString lastLine(const QByteArray& output)
{
    QStringList lines = QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) { return line.contains("javaldx"); }),
                lines.end());
    return lines.isEmpty() ? QString("no output") : lines.last().trimmed();
}

// The export filter of each target. Named, because LibreOffice opens a web page as a Writer/Web
// document, for which "docx" alone finds no filter.
QString exportFilterFor(const QString& format)
{
    return format == "pptx" ? "Impress MS PowerPoint 2007 XML" : "MS Word 2007 XML";
}

// Why `source` cannot become a `format` package, or an empty text when LibreOffice may read it.
QString refusal(const LegacyFormat& source, const QString& format)
{
    const LegacyFormat::Kind wanted =
        format == "pptx" ? LegacyFormat::Kind::PowerPoint : LegacyFormat::Kind::Word;
    switch (source.kind()) {
    case LegacyFormat::Kind::PasswordProtected:
        return QString("the file is password-protected (%1)").arg(source.detail());
    case LegacyFormat::Kind::Damaged:
        return QString("the file is damaged (%1)").arg(source.detail());
    case LegacyFormat::Kind::Word:
    case LegacyFormat::Kind::PowerPoint:
        if (source.kind() == wanted)
            return QString();
        break;
    case LegacyFormat::Kind::Unknown:
        break;
    }
    return QString("unknown format (%1, not %2)")
        .arg(source.detail(),
             wanted == LegacyFormat::Kind::Word ? "a Word document" : "a PowerPoint presentation");
}

} // namespace

bool LegacyConverter::run(const DocToolArguments& arguments, QString* error)
{
    const QString input = arguments.value("input");
    const QString output = arguments.value("output");
    if (input.isEmpty() || output.isEmpty()) {
        *error = "cannot convert: both -input= and -output= are needed";
        return false;
    }
    if (!QFileInfo(input).isFile()) {
        *error = QString("cannot convert %1: no such file").arg(input);
        return false;
    }
    const QString format = QFileInfo(output).suffix().toLower();
    if (format != "docx" && format != "pptx") {
        *error = QString("cannot convert %1: %2 is neither .docx nor .pptx").arg(input, output);
        return false;
    }
    if (!QFileInfo(output).absoluteDir().exists()) {
        *error = QString("cannot convert %1: the folder of %2 does not exist").arg(input, output);
        return false;
    }
    // Judged before LibreOffice sees it: LibreOffice reads what it does not recognise as plain text
    // (minutes for a large file, and a document of noise), and exports any document it opened.
    const QString refused = refusal(LegacyFormat::of(input), format);
    if (!refused.isEmpty()) {
        *error = QString("cannot convert %1: %2").arg(input, refused);
        return false;
    }
    QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty()) {
        *error = QString("cannot convert %1: LibreOffice (soffice) is not installed").arg(input);
        return false;
    }

    // Every run has its own profile, home and temporary folder: LibreOffice refuses to share a
    // profile between parallel runs and writes into the other two. All of it goes with `work`.
    QTemporaryDir work;
    const QString outDir = work.path() + "/out";
    if (!work.isValid() || !QDir().mkpath(outDir)) {
        *error = QString("cannot convert %1: no work folder").arg(input);
        return false;
    }

    OfficeRun run(office, work.path());
    const OfficeRun::End end = run.convert(input, format, exportFilterFor(format), outDir, kConvertTimeoutMs);
    if (end == OfficeRun::End::FailedToStart) {
        *error = QString("cannot convert %1: LibreOffice does not start (%2)").arg(input, run.errorString());
        return false;
    }
    if (end == OfficeRun::End::Stopped) {
        *error = QString("cannot convert %1: stopped").arg(input);
        return false;
    }
    if (end == OfficeRun::End::TimedOut) {
        *error = QString("cannot convert %1: LibreOffice gave no result within %2 s")
                     .arg(input)
                     .arg(kConvertTimeoutMs / 1000);
        return false;
    }
    // LibreOffice ends with 0 even when it converted nothing: only the file tells.
    QFileInfoList produced = QDir(outDir).entryInfoList(QDir::Files);
    if (produced.isEmpty() || produced.first().size() <= 0) {
        *error =
            QString("cannot convert %1: LibreOffice wrote no document (%2)").arg(input, lastLine(run.said()));
        return false;
    }
    if (OfficeRun::stopRequested()) {
        *error = QString("cannot convert %1: stopped").arg(input);
        return false;
    }
    // Copied through "<output>.<pid>.tmp", so that the output is either as it was or complete.
    if (!FilePlacement::copy(produced.first().absoluteFilePath(), output)) {
        *error = QString("cannot convert %1: cannot write %2").arg(input, output);
        return false;
    }
    return true;
}

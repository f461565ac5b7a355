#include "ResultPlacement.h"

#include <cerrno>
#include <memory>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "FileIdentity.h"
#include "FileLock.h"
#include "FilePlacement.h"
#include "OutputPaths.h"
#include "PlacedResults.h"
#include "PlatformConstants.h"
#include "TempFolder.h"
#include "Tool.h"

namespace
{
bool somethingAt(const QString& path)
{
    const QFileInfo there(path);
    return there.exists() || there.isSymLink();
}

bool stopped(const std::atomic_bool* stop)
{
    return stop && stop->load();
}

// Notes the passing name beside the output for as long as a file of ours may be there, so that the
// next start removes what a killed program left of it (TempFolder::removeAbandoned).
class PassingNote
{
public:
    explicit PassingNote(const QString& passing)
        : m_passing(passing)
    {
        if (TempFolder::notePassing(m_passing))
            return;
        const QString folder = TempFolder::path();
        Tool::writeLog("cannot note the passing name " + m_passing + " in " +
                       (folder.isEmpty() ? PlatformConstants::tempFolder() : folder));
    }
    ~PassingNote() { TempFolder::dropPassing(m_passing); }
    PassingNote(const PassingNote&) = delete;
    PassingNote& operator=(const PassingNote&) = delete;

private:
    QString m_passing;
};

QString notPlaced(ResultPlacement::How how, const QString& from, const QString& to)
{
    return how == ResultPlacement::How::Move ? QString("cannot move %1 to %2").arg(from, to)
                                             : "cannot copy the input to " + to;
}

// The file that is to take the output's name, at the passing name beside the output, where a rename
// puts it into place at once. A moved result that was renamed there is renamed back when it is not
// placed, so that a failure leaves `from` where it was; what was copied there is removed.
class Staged
{
public:
    Staged(ResultPlacement::How how, const QString& from, const QString& passing)
        : m_how(how)
        , m_from(from)
        , m_passing(passing)
    {
        m_renamed = how == ResultPlacement::How::Move && FilePlacement::renameOver(from, passing);
    }
    // Runs once the record's lock is given back: removing a large file takes long.
    ~Staged()
    {
        if (m_placed) {
            if (m_how == ResultPlacement::How::Move && !m_renamed)
                QFile::remove(m_from);
            return;
        }
        if (m_renamed)
            FilePlacement::renameOver(m_passing, m_from);
        else
            QFile::remove(m_passing);
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    // Copies what was not renamed (another file system, or the input kept as its own result).
    bool write(const std::atomic_bool* stop)
    {
        return m_renamed || FilePlacement::writeCopy(m_from, m_passing, stop);
    }
    // The passing file took its name; a moved result that had to be copied goes from where it was.
    void placed() { m_placed = true; }
    const QString& path() const { return m_passing; }
    // Why the file did not reach `target`.
    QString failureAt(const QString& target) const { return notPlaced(m_how, m_from, target); }

private:
    ResultPlacement::How m_how;
    QString m_from;
    QString m_passing;
    bool m_renamed = false;
    bool m_placed = false;
};

// The earlier result that a new one replaces keeps a second name until the record's lock is given
// back, so that the rename over it does not free its blocks inside the hold: for a large file on a
// disk that takes as long as half a second. The second name is a passing name, noted as the result's
// is, so that the next start removes it when a kill leaves it behind.
class EarlierResult
{
public:
    EarlierResult() = default;
    ~EarlierResult()
    {
        if (!m_spare.isEmpty())
            QFile::remove(m_spare);
    }
    EarlierResult(const EarlierResult&) = delete;
    EarlierResult& operator=(const EarlierResult&) = delete;

    void keepLinked(const QString& target)
    {
        m_spare = FilePlacement::passingName(target + ".replaced");
        m_note = std::make_unique<PassingNote>(m_spare);
        QFile::remove(m_spare);
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(m_spare).constData()) != 0)
            m_spare.clear(); // no hard links here (FAT): the rename frees it
    }

private:
    QString m_spare;
    std::unique_ptr<PassingNote> m_note;
};

// Where a result is to go, found before the lock is taken: a name where nothing was, or one that
// holds this input's earlier result, unchanged (`replaces`, its identity while it was checked).
struct Spot {
    QString path;
    FileIdentity replaces;
};

Spot findSpot(const QString& output, const QString& input, const std::atomic_bool* stop)
{
    QString target = output;
    for (int tries = 0; tries < ResultPlacement::kMostNames && !stopped(stop); ++tries) {
        if (!somethingAt(target))
            return Spot{target, FileIdentity()};
        const FileIdentity own = PlacedResults::ownUnchanged(target, input, stop);
        if (own.isValid())
            return Spot{target, own};
        target = OutputPaths::next(target, input);
    }
    return Spot();
}

// Renames the staged file into place, in a hold of the record's lock when `recorded`: over the checked
// earlier result when it is still that very file, else at the first free name from there on, never
// replacing anything. The path it took; empty with `failure` set when it took none.
QString rename(const Staged& staged, Spot spot, const QString& input, bool recorded, EarlierResult* earlier,
               QString* failure)
{
    QString target = spot.path;
    for (int tries = 0; tries < ResultPlacement::kMostNames; ++tries) {
        const bool replacing =
            recorded && spot.replaces.isValid() && PlacedResults::stillOwn(target, input, spot.replaces);
        // Changed since it was checked, or nothing proves it ours: it stays, as does any file at the
        // names after it.
        spot.replaces = FileIdentity();
        if (replacing)
            earlier->keepLinked(target);
        if (replacing || !somethingAt(target)) {
            const bool renamed = replacing ? FilePlacement::renameOver(staged.path(), target)
                                           : FilePlacement::renameToNew(staged.path(), target);
            if (renamed)
                return target;
            if (replacing || errno != EEXIST) {
                *failure = staged.failureAt(target);
                return QString();
            }
        }
        target = OutputPaths::next(target, input);
    }
    *failure = "no free name beside " + spot.path;
    return QString();
}

} // namespace

QString ResultPlacement::place(How how, const QString& from, const QString& input, const QString& output,
                               const std::atomic_bool* stop, QString* failure)
{
    const QString passing = FilePlacement::passingName(output);
    const PassingNote note(passing);
    Staged staged(how, from, passing);
    if (!staged.write(stop)) {
        *failure = staged.failureAt(output);
        return QString();
    }
    // Where times are coarse, the identity alone cannot tell a later edit: the bytes' digest is kept.
    const bool exactTimes = FileIdentity::timesAreExact(passing);
    const QByteArray digest = exactTimes ? QByteArray() : PlacedResults::digestOf(passing, stop);
    if (stopped(stop) || (!exactTimes && digest.isEmpty())) {
        *failure = staged.failureAt(output);
        return QString();
    }
    const Spot spot = findSpot(output, input, stop);
    if (stopped(stop)) {
        *failure = staged.failureAt(output);
        return QString();
    }
    if (spot.path.isEmpty()) {
        *failure = "no free name beside " + output;
        return QString();
    }

    EarlierResult earlier; // removed after the lock is given back, as the moved source is
    const auto lock = PlacedResults::lock();
    if (!lock->isLocked() && lock->isBusy()) {
        *failure = "cannot lock " + PlacedResults::filePath();
        return QString();
    }
    if (stopped(stop)) {
        *failure = staged.failureAt(output);
        return QString();
    }
    const bool recorded = lock->isLocked();
    const QString target = rename(staged, spot, input, recorded, &earlier, failure);
    if (target.isEmpty())
        return QString();
    staged.placed();
    if (!recorded)
        Tool::writeLog(QString("cannot record the result %1 in %2: %3")
                           .arg(target, PlacedResults::filePath(), lock->openFailure()));
    else if (!PlacedResults::record(target, input, FileIdentity::of(target), digest))
        Tool::writeLog(QString("cannot record the result %1 in %2").arg(target, PlacedResults::filePath()));
    return target;
}

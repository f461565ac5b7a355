#include "HistoryFile.h"

#include <mutex>
#include <unistd.h>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "FileIdentity.h"
#include "FileLock.h"
#include "FilePlacement.h"
#include "HistoryNotice.h"
#include "HistoryPending.h"
#include "JsonQt.h"
#include "Kind.h"
#include "Tool.h"

namespace
{
// How often a reader reads the file anew when this program's writer replaced it meanwhile, before it
// reads once more with the writer held off.
const int kFreeReads = 3;

// The history as last read or written by this program, with the identity of the file it is: while
// the file keeps that identity (no other program wrote it), a change starts from this root instead of
// reading and parsing the whole file again. `generation` counts this program's settled changes.
struct HistoryCache {
    std::mutex mutex;
    QString file;
    FileIdentity identity;
    Json::Value root;
    quint64 generation = 0;

    bool holds(const QString& path) const
    {
        return path == file && identity.isValid() && FileIdentity::of(path) == identity;
    }
};

HistoryCache& historyCache()
{
    // Never destroyed: the writer's thread may still finish its last change while the program exits.
    static HistoryCache* cache = new HistoryCache;
    return *cache;
}

// Names tried for one damaged file's copy, when those of the same second are taken.
const int kSetAsideNames = 100;

QByteArray textOf(const Json::Value& root)
{
    return QString::fromStdString(Json::StyledWriter().write(root)).toLocal8Bit();
}

// Writes `root` whole under a name of this program's own, flushed to the disk, then gives it the
// name `file` only where nothing stands: no lock is needed, a file that another program has just
// made is kept, and a kill never leaves half a file under that name.
FilePlacement::NewName placeNew(const QString& file, const Json::Value& root)
{
    const QString passing = FilePlacement::passingName(QFileInfo(file).absoluteFilePath());
    QFile::remove(passing); // a leftover of an earlier program that had this process id
    QFile output(passing);
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return FilePlacement::NewName::Failed;
    const QByteArray bytes = textOf(root);
    const bool whole = output.write(bytes) == bytes.size() && output.flush() && ::fsync(output.handle()) == 0;
    output.close();
    const FilePlacement::NewName placed =
        whole ? FilePlacement::moveToNew(passing, file) : FilePlacement::NewName::Failed;
    if (placed != FilePlacement::NewName::Placed)
        QFile::remove(passing);
    return placed;
}

// Of a history object only the member `key`, so that a reader copies one kind, not all five.
Json::Value keyOf(const Json::Value& root, const QString& key)
{
    if (!root.isObject())
        return root;
    Json::Value part(Json::objectValue);
    if (!key.isEmpty() && JsonQt::contains(root, key))
        JsonQt::at(part, key) = JsonQt::at(root, key);
    return part;
}

// As keyOf, taking the member out of a root that is not needed any more instead of copying it.
Json::Value takeKey(Json::Value& root, const QString& key)
{
    if (!root.isObject())
        return root;
    Json::Value part(Json::objectValue);
    if (!key.isEmpty() && JsonQt::contains(root, key))
        JsonQt::at(part, key).swap(JsonQt::at(root, key));
    return part;
}
} // namespace

QString HistoryFile::lockPath()
{
    return QFileInfo(Tool::logFilePath()).absolutePath() + "/history.lock";
}

HistoryFile::Loaded HistoryFile::load(const QString& file, Json::Value& root)
{
    Loaded loaded;
    QFile input(file);
    loaded.opened = input.open(QIODevice::ReadOnly);
    // An unreadable file parses as empty text, which fails with the reader's message.
    const std::string text =
        loaded.opened ? QString::fromLocal8Bit(input.readAll()).toStdString() : std::string();
    Json::Reader reader;
    loaded.parsed = reader.parse(text, root, true);
    // The reader's message spans several lines; the log keeps one line per event.
    if (!loaded.parsed)
        loaded.errorText = QString::fromStdString(reader.getFormattedErrorMessages()).simplified();
    return loaded;
}

bool HistoryFile::write(const QString& file, const Json::Value& root)
{
    const QByteArray bytes = textOf(root);
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    const qint64 written = output.write(bytes);
    // A short write (full disk, size limit) shows only in flush(): Qt's commit() does not see it.
    if (written < 1 || written != bytes.size() || !output.flush())
        return false; // the temporary file is dropped, the old file stays
    return output.commit();
}

bool HistoryFile::create(const QString& file, const Json::Value& root)
{
    if (QFile::exists(file))
        return true;
    return placeNew(file, root) != FilePlacement::NewName::Failed;
}

bool HistoryFile::createNew(const QString& file, const Json::Value& root)
{
    return placeNew(file, root) == FilePlacement::NewName::Placed;
}

Json::Value HistoryFile::emptyHistory()
{
    Json::Value root(Json::objectValue);
    for (int kind = 0; kind < Kind::Count; ++kind)
        JsonQt::at(root, Kind::historyKey(kind)) = Json::Value(Json::arrayValue);
    return root;
}

QString HistoryFile::setAside(const QString& file)
{
    const QFileInfo info(file);
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    for (int attempt = 1; attempt <= kSetAsideNames; ++attempt) {
        const QString number = attempt == 1 ? QString() : QString("-%1").arg(attempt);
        const QString name =
            info.absolutePath() + "/" + info.completeBaseName() + ".damaged-" + stamp + number + suffix;
        const FilePlacement::NewName copied = FilePlacement::copyToNew(file, name);
        if (copied == FilePlacement::NewName::Placed)
            return name;
        if (copied == FilePlacement::NewName::Failed)
            return QString();
    }
    return QString();
}

HistoryFile::Outcome HistoryFile::change(const QString& file, int lockWaitMs,
                                         const std::function<bool(Json::Value&, const Loaded&)>& change,
                                         const std::function<void(Outcome)>& settled)
{
    const FileLock lock(lockPath(), lockWaitMs);
    if (lock.isBusy())
        return Outcome::Busy;
    HistoryCache& cache = historyCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    ++cache.generation;
    if (!lock.isLocked()) {
        if (settled)
            settled(Outcome::NoLock);
        return Outcome::NoLock;
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    Loaded loaded;
    QString damagedCopy;
    QString damage;
    if (!cache.holds(path)) {
        const FileIdentity now = FileIdentity::of(path);
        cache.file = path;
        cache.identity = FileIdentity();
        cache.root = Json::Value();
        loaded = load(path, cache.root);
        if (loaded.parsed)
            cache.identity = now;
        // Text that does not read would stop every change from now on: its bytes are kept aside
        // and the change goes into a new history.
        if (loaded.opened && !loaded.parsed)
            damagedCopy = setAside(path);
        if (!damagedCopy.isEmpty()) {
            damage = loaded.errorText;
            cache.root = emptyHistory();
            loaded = Loaded();
        }
    }
    const HistoryPending::Taken pending =
        loaded.opened && loaded.parsed ? HistoryPending::takeInto(path, cache.root) : HistoryPending::Taken();
    const bool changed = change(cache.root, loaded);
    Outcome outcome = Outcome::Unchanged;
    if (changed || pending.changed || !damagedCopy.isEmpty()) {
        if (write(path, cache.root)) {
            cache.identity = FileIdentity::of(path);
            outcome = Outcome::Written;
        } else {
            cache.identity = FileIdentity(); // the disk holds the old content
            outcome = Outcome::WriteFailed;
        }
    }
    if (outcome == Outcome::WriteFailed) {
        if (!damagedCopy.isEmpty())
            QFile::remove(damagedCopy); // the damaged file is still in its place
    } else {
        // In the same hold of the lock as the write that holds their changes: never taken twice.
        HistoryPending::remove(pending.files);
    }
    if (outcome == Outcome::Written && !damagedCopy.isEmpty()) {
        Tool::writeLog(
            QString("history json fail: %1 cannot be read (%2): kept as %3, a new history is started")
                .arg(path, damage, damagedCopy));
        HistoryNotice::instance().report(path, damagedCopy);
    }
    if (settled)
        settled(outcome);
    return outcome;
}

Json::Value HistoryFile::readKey(const QString& file, const QString& key, Loaded* loaded,
                                 const std::function<void()>& steady)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    HistoryCache& cache = historyCache();
    for (int attempt = 0; attempt < kFreeReads; ++attempt) {
        quint64 generation = 0;
        {
            std::lock_guard<std::mutex> guard(cache.mutex);
            if (cache.holds(path)) {
                *loaded = Loaded();
                steady();
                return keyOf(cache.root, key);
            }
            generation = cache.generation;
        }
        // Read with no lock held: the writer keeps on writing meanwhile, and if it replaces the file
        // the read is not known to match what waits, so it is made again.
        Json::Value root;
        const Loaded read = load(path, root);
        std::lock_guard<std::mutex> guard(cache.mutex);
        if (cache.generation == generation) {
            *loaded = read;
            steady();
            return takeKey(root, key);
        }
    }
    std::lock_guard<std::mutex> guard(cache.mutex);
    Json::Value root;
    *loaded = load(path, root);
    steady();
    return takeKey(root, key);
}

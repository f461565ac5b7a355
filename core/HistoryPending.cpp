#include "HistoryPending.h"

#include <atomic>

#include <json/value.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FilePlacement.h"
#include "HistoryFile.h"
#include "JsonQt.h"
#include "Tool.h"

namespace
{
// Numbers the pending files of one process.
std::atomic_int g_pendingNumber{0};

// "<folder>/<base><tag>.<suffix>" beside the history `file` ("history.json").
QString beside(const QString& file, const QString& tag)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    return info.absolutePath() + "/" + info.completeBaseName() + tag + suffix;
}

// The changes of a pending file, in order; false when it is not one.
bool readChanges(const QString& pending, const QString& file, std::vector<HistoryChange>* changes,
                 QString* reason)
{
    Json::Value root;
    const HistoryFile::Loaded loaded = HistoryFile::load(pending, root);
    if (!loaded.opened || !loaded.parsed) {
        *reason = loaded.opened ? loaded.errorText : "can not open file";
        return false;
    }
    if (!JsonQt::contains(root, "changes") || !root["changes"].isArray() ||
        root["changes"].size() > Json::ArrayIndex(HistoryPending::kMostChanges)) {
        *reason = "no list of changes";
        return false;
    }
    const Json::Value& list = root["changes"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        HistoryChange change = HistoryChange::settle(file);
        if (!HistoryChange::fromJson(file, list[i], &change)) {
            *reason = QString("change %1 is not one").arg(i + 1);
            return false;
        }
        changes->push_back(change);
    }
    return true;
}
} // namespace

QString HistoryPending::pattern(const QString& file)
{
    return QFileInfo(beside(file, ".pending-*")).fileName();
}

QString HistoryPending::keep(const QString& file, const std::vector<HistoryChange>& changes)
{
    Json::Value list(Json::arrayValue);
    for (const HistoryChange& change : changes) {
        if (change.type() != HistoryChange::Type::Settle)
            list.append(change.toJson());
    }
    Json::Value root(Json::objectValue);
    root["changes"] = list;
    // Fixed widths, so that the names sort in the order the files were made.
    const QString name = beside(file, QString(".pending-%1-%2-%3")
                                          .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QChar('0'))
                                          .arg(QCoreApplication::applicationPid(), 10, 10, QChar('0'))
                                          .arg(g_pendingNumber++, 4, 10, QChar('0')));
    return HistoryFile::createNew(name, root) ? name : QString();
}

QStringList HistoryPending::files(const QString& file)
{
    const QDir folder = QFileInfo(file).absoluteDir();
    const QStringList names = folder.entryList({pattern(file)}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& name : names.mid(0, kMostFiles))
        paths << folder.absoluteFilePath(name);
    return paths;
}

HistoryPending::Taken HistoryPending::takeInto(const QString& file, Json::Value& root)
{
    Taken taken;
    if (!root.isObject())
        return taken; // they wait for a history that can take them
    for (const QString& pending : files(file)) {
        std::vector<HistoryChange> changes;
        QString reason;
        if (!readChanges(pending, file, &changes, &reason)) {
            // Out of the way of the next holders, under a name that says what it is.
            const QString keptAs = pending + ".damaged";
            const bool moved = FilePlacement::moveToNew(pending, keptAs) == FilePlacement::NewName::Placed;
            Tool::writeLog(QString("history json fail: pending changes %1 cannot be read (%2): %3")
                               .arg(pending, reason, moved ? "kept as " + keptAs : "left as it is"));
            continue;
        }
        int lost = 0;
        QString lostReason;
        for (const HistoryChange& change : changes) {
            const QString refusal = change.refusal(root);
            if (refusal.isEmpty()) {
                change.applyTo(root);
                taken.changed = true;
            } else if (change.type() == HistoryChange::Type::Entry) {
                ++lost;
                lostReason = refusal;
            }
        }
        if (lost > 0)
            Tool::writeLog(
                QString("history json fail: %1 entries not written: %2").arg(lost).arg(lostReason));
        taken.files << pending;
    }
    return taken;
}

void HistoryPending::remove(const QStringList& files)
{
    for (const QString& pending : files) {
        if (!QFile::remove(pending))
            Tool::writeLog("history json fail: cannot remove " + pending);
    }
}

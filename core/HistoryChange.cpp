#include "HistoryChange.h"

#include <json/value.h>

#include <QFileInfo>

#include "JsonParsing.h"
#include "JsonQt.h"
#include "Kind.h"

HistoryChange::HistoryChange(Type type, const QString& file, const QString& key)
    : m_type(type)
    , m_file(QFileInfo(file).absoluteFilePath())
    , m_key(key)
{
}

HistoryChange HistoryChange::entry(const QString& file, const QString& key, const QString& date,
                                   const QString& inFilePath, const QString& outFilePath)
{
    HistoryChange change(Type::Entry, file, key);
    change.m_date = date;
    change.m_inFilePath = inFilePath;
    change.m_outFilePath = outFilePath;
    return change;
}

HistoryChange HistoryChange::rename(const QString& file, const QString& key, const QString& inFilePath,
                                    const QString& from, const QString& to)
{
    HistoryChange change(Type::Rename, file, key);
    change.m_inFilePath = inFilePath;
    change.m_outFilePath = from;
    change.m_renamedTo = to;
    return change;
}

HistoryChange HistoryChange::clear(const QString& file, const QString& key)
{
    return HistoryChange(Type::Clear, file, key);
}

HistoryChange HistoryChange::settle(const QString& file)
{
    return HistoryChange(Type::Settle, file, QString());
}

Json::Value HistoryChange::toJson() const
{
    Json::Value object(Json::objectValue);
    switch (m_type) {
    case Type::Entry:
        object["change"] = "entry";
        object["date"] = JsonQt::fromQString(m_date);
        object["inFilePath"] = JsonQt::fromQString(m_inFilePath);
        object["outFilePath"] = JsonQt::fromQString(m_outFilePath);
        break;
    case Type::Rename:
        object["change"] = "rename";
        object["inFilePath"] = JsonQt::fromQString(m_inFilePath);
        object["from"] = JsonQt::fromQString(m_outFilePath);
        object["to"] = JsonQt::fromQString(m_renamedTo);
        break;
    case Type::Clear:
        object["change"] = "clear";
        break;
    case Type::Settle:
        object["change"] = "settle";
        break;
    }
    object["key"] = JsonQt::fromQString(m_key);
    return object;
}

bool HistoryChange::fromJson(const QString& file, const Json::Value& object, HistoryChange* change)
{
    // Every member a text, and the key one of the kinds': nothing else may reach the history.
    const auto text = [&object](const char* name, QString* value) {
        if (!object.isObject() || !object.isMember(name) || !object[name].isString())
            return false;
        *value = QString::fromStdString(object[name].asString());
        return true;
    };
    QString type;
    QString key;
    if (!text("change", &type) || !text("key", &key))
        return false;
    bool knownKey = false;
    for (int kind = 0; kind < Kind::Count; ++kind)
        knownKey = knownKey || key == Kind::historyKey(kind);
    if (!knownKey)
        return false;
    if (type == "entry") {
        HistoryChange entry(Type::Entry, file, key);
        if (!text("date", &entry.m_date) || !text("inFilePath", &entry.m_inFilePath) ||
            !text("outFilePath", &entry.m_outFilePath))
            return false;
        *change = entry;
        return true;
    }
    if (type == "rename") {
        HistoryChange rename(Type::Rename, file, key);
        if (!text("inFilePath", &rename.m_inFilePath) || !text("from", &rename.m_outFilePath) ||
            !text("to", &rename.m_renamedTo))
            return false;
        *change = rename;
        return true;
    }
    if (type == "clear") {
        *change = HistoryChange(Type::Clear, file, key);
        return true;
    }
    return false;
}

QString HistoryChange::refusal(const Json::Value& root) const
{
    if (m_type == Type::Settle)
        return QString();
    if (!root.isObject() && !root.isNull())
        return "not a history object";
    if (m_type == Type::Clear || m_key.isEmpty() || !JsonQt::contains(root, m_key))
        return QString();
    const Json::Value& member = JsonQt::at(root, m_key);
    if (member.isNull() || member.isArray())
        return QString();
    return m_key + " is not a list";
}

bool HistoryChange::applyTo(Json::Value& root) const
{
    if (!refusal(root).isEmpty())
        return false;
    if (m_key.isEmpty() || m_type == Type::Settle)
        return true; // a number that names no kind changes nothing
    switch (m_type) {
    case Type::Entry:
        JsonParsing::appendEntry(root, m_key, m_date, m_inFilePath, m_outFilePath);
        break;
    case Type::Rename:
        JsonParsing::replaceOutput(root, m_key, m_inFilePath, m_outFilePath, m_renamedTo);
        break;
    case Type::Clear:
        JsonQt::at(root, m_key) = Json::Value(Json::arrayValue);
        break;
    case Type::Settle:
        break;
    }
    return true;
}

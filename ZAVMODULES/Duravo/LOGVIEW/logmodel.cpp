/*
 * Holds the messages in arrival order, one per row, and turns them into table cells on demand.
 * addLogMessage is the only way in: it appends at the end, after dropping the oldest block when
 * the list is full, and announces both changes to attached views. data answers by column and role;
 * the message type can be read from each column, so a filter need not care which one it asks.
 */
#include "logmodel.h"

#include "duravo.h"

#include <QIcon>
#include <QLocale>

class LogModel::Private
{
public:
    QList<LogMessage> mMessages;
    // Equals mMessages.size() between calls. addLogMessage takes the row number of the next
    // insertion from it, so it must follow each change to the list.
    int mRowCount = 0;
};

LogModel::LogModel(QObject *parent) : QAbstractTableModel(parent), d(new Private) {}

LogModel::~LogModel() = default;

QString LogModel::iconFileName(int type)
{
    switch (type) {
    case LogMessage::Fatal: return QStringLiteral("log_fatal.png");
    case LogMessage::Error: return QStringLiteral("log_error.png");
    case LogMessage::Warning: return QStringLiteral("log_warning.png");
    case LogMessage::Information: return QStringLiteral("log_info.png");
    case LogMessage::Debug: return QStringLiteral("log_debug.png");
    default: return QString();
    }
}

void LogModel::addLogMessage(const LogMessage &message)
{
    // At 500 messages the first 50 go, which leaves 450, and the new one becomes row 450. The next
    // trim comes 50 messages later.
    if (d->mMessages.size() >= MaxMessages) {
        beginResetModel();
        d->mMessages.erase(d->mMessages.begin(), d->mMessages.begin() + TrimCount);
        d->mRowCount = d->mMessages.size();
        endResetModel();
    }
    // Qt expects this call before the list grows, with the number the new row will have, which is
    // the current count.
    beginInsertRows(QModelIndex(), d->mRowCount, d->mRowCount);
    d->mMessages.append(message);
    d->mRowCount = d->mMessages.size();
    endInsertRows();
}

int LogModel::rowCount(const QModelIndex &) const
{
    return d->mMessages.size();
}

int LogModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    // An index of another model, or of a row that a trim has removed, yields an empty variant
    // instead of a read past the end.
    if (!index.isValid() || index.model() != this || index.row() >= d->mMessages.size()
        || index.column() >= ColumnCount)
        return QVariant();

    const LogMessage &message = d->mMessages.at(index.row());
    if (role == MessageTypeRole)
        return int(message.type);

    switch (index.column()) {
    case TextColumn:
        if (role == Qt::DisplayRole) {
            // A text of exactly 200 characters gets the dots too; views have always shown it so.
            QString shown = message.text.left(DisplayTextLength);
            if (shown.size() == DisplayTextLength)
                shown += QLatin1String("...");
            return shown;
        }
        if (role == Qt::DecorationRole) {
            const QString icon = iconFileName(message.type);
            return icon.isEmpty() ? QVariant() : QVariant(GetDuravo()->createIcon(icon, QString()));
        }
        if (role == FullTextRole)
            return message.text;
        break;
    case TimeColumn:
        if (role == Qt::DisplayRole)
            return QLocale::system().toString(message.time, QLocale::ShortFormat);
        break;
    case ModuleColumn:
        if (role == Qt::DisplayRole)
            return message.module;
        break;
    case FileColumn:
        if (role == Qt::DisplayRole)
            return message.file;
        break;
    case LineColumn:
        if (role == Qt::DisplayRole)
            return message.line;
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole) {
            switch (section) {
            case TextColumn: return tr("PGM3156");
            case TimeColumn: return tr("SFT0311A");
            case ModuleColumn: return tr("SFT0115");
            case FileColumn: return tr("SFT0144");
            case LineColumn: return tr("SFT0560");
            default: break;
            }
        }
        return int(Qt::AlignLeft);
    }
    // Row headers count from 1: section 0 reads "1".
    if (role == Qt::DisplayRole)
        return QString::number(section + 1);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LogModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

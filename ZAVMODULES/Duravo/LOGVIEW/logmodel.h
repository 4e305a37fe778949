#pragma once
// The most recent log messages of the process as a five-column table: text, time, module,
// source file and line. The log indicator owns one and feeds it; log windows show it through
// a LogProxyModel of their own, so several views share one list while filtering differently.

#include "duravo_export.h"
#include "logmessage.h"

#include <QAbstractTableModel>

#include <memory>

class DURAVO_EXPORT LogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Item roles; the numbers are those of the system's Qt 4 origin (Qt::UserRole was 32).
    enum Role {
        MessageTypeRole = Qt::UserRole + (33 - 32), // LogMessage::MsgType as int, every column
        FullTextRole = Qt::UserRole + (34 - 32)     // the uncut text, column 0 only
    };

    enum Column { TextColumn = 0, TimeColumn = 1, ModuleColumn = 2, FileColumn = 3, LineColumn = 4, ColumnCount = 5 };

    // Upper bound of the list and how many of the oldest go when it is reached: trimming in
    // one block resets the views once per 50 messages instead of removing rows one by one.
    static constexpr int MaxMessages = 500;
    static constexpr int TrimCount = 50;
    // Characters of column 0's display text before "..." is appended.
    static constexpr int DisplayTextLength = 200;

    explicit LogModel(QObject *parent = nullptr);
    ~LogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The icon file of a message type ("log_error.png", ...); empty for unknown types.
    static QString iconFileName(int type);

public slots:
    void addLogMessage(const LogMessage &message);

private:
    class Private;
    const std::unique_ptr<Private> d;
};

#pragma once
// State of a table's clipboard and export functions, kept in a child object of the table so that
// the table's own private part stays as it is. Shared by the table's clipboard and export sources.

#include "zavtableview.h"

#include <QObject>
#include <QPointer>

class QAction;

namespace ZAVWidgetParserInternal {

class TableTransferState : public QObject
{
    Q_OBJECT

public:
    explicit TableTransferState(QObject *parent) : QObject(parent) {}

    // The state of a table, made on first use.
    static TableTransferState *of(const ZAVTableView *table);

    ZAVTableView::TextClipboardConf importType = ZAVTableView::TextWithSeparator;
    QString importSeparator;
    ZAVTableView::TextClipboardConf exportType = ZAVTableView::TextWithSeparator;
    QString exportSeparator;
    QPointer<TableProfile> profile;
};

// The separator a clipboard text uses: "TAB" and an empty choice stand for a tab.
QString clipboardSeparator(const QString &chosen);

} // namespace ZAVWidgetParserInternal

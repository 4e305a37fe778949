#pragma once
// The menu that chooses the text kind of the table's clipboard import or export: one radio
// button per offered kind and, for separated text, the separator (editable; "TAB" is a tab).

#include "zavwidgetparser_export.h"

#include "zavtableview.h"

#include <QMenu>

class QButtonGroup;
class QComboBox;

class ZAVWIDGETPARSER_EXPORT ZAVClipboardImportExportMenu : public QMenu
{
    Q_OBJECT

public:
    // The offered kinds are types plus the current kind.
    ZAVClipboardImportExportMenu(int types, const QString &title, ZAVTableView::TextClipboardConf current,
                                 const QString &separator, QWidget *parent = nullptr);
    ~ZAVClipboardImportExportMenu() override;

    int getOfferedTypes() const;
    QComboBox *getSeparatorBox() const;
    QButtonGroup *getButtonGroup() const;

signals:
    void signalTypeChanged(ZAVTableView::TextClipboardConf type, QString separator);
    void signalTypeChanged(ZAVTableView::TextClipboardConf type);

public slots:
    void slotTypeChanged(int type);
    void slotSeparatorChanged(QString text);

private:
    int mTypes = 0;
    QButtonGroup *mGroup = nullptr;
    QComboBox *mSeparator = nullptr;
};

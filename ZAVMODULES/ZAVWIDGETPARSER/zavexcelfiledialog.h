#pragma once
// The spreadsheet export's target dialog: the table profile's list of export targets (workbook
// text, workbook file, worksheet), edited in place, with buttons to add and remove a target, and
// the choice whether the footer row goes along. Modal, without a parent.

#include "zavwidgetparser_export.h"

#include "tableprofile.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QTableWidget;

class ZAVWIDGETPARSER_EXPORT ZAVExcelFileDialog : public QDialog
{
    Q_OBJECT

public:
    // The list stays the caller's; the dialog writes every change into it at once.
    explicit ZAVExcelFileDialog(QList<ExcelWorkbookInfo> *workbooks);
    ~ZAVExcelFileDialog() override;

    // The current row's target, or a default record (empty texts, new workbook) without one.
    ExcelWorkbookInfo getSelectedWorkbookInfo() const;
    bool isFooterTextChecked() const;

    void setCurrentRow(int row);
    void setFooterTextChecked(bool checked);

public slots:
    void addWorkbook();
    void removeWorkbook();

private:
    void fillTable();
    void storeRow(int row);

    QList<ExcelWorkbookInfo> *mWorkbooks;
    QTableWidget *mTable = nullptr;
    QCheckBox *mFooter = nullptr;
    bool mFilling = false;
};

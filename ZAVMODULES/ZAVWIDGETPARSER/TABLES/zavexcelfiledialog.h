#pragma once
// The spreadsheet export's target dialog: the table profile's list of export targets (workbook,
// worksheet, file), shown through ExcelWorkbookInfoModel and edited in place, with buttons to add
// and remove a target and the choice whether the footer text goes along. Cancel leaves the list
// as it was when the dialog opened.

#include "zavwidgetparser_export.h"

#include "tableprofile.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QPushButton;
class QTableView;

// A flat, read-only table over a list of export targets that it neither copies nor owns.
class ZAVWIDGETPARSER_EXPORT ExcelWorkbookInfoModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    ExcelWorkbookInfoModel(QList<ExcelWorkbookInfo> *workbooks, QObject *parent);
    ~ExcelWorkbookInfoModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A copy of the row's target; a default record (new workbook, fixed) outside the list.
    ExcelWorkbookInfo getWorkbookInfo(int row) const;
    void addWorkbookInfo(const ExcelWorkbookInfo &info);
    // Refuses rows outside the list and the last remaining target.
    bool removeWorkbookInfo(int row, const QModelIndex &parent = QModelIndex());
    // Puts the whole list back to the given state.
    void resetWorkbookInfos(const QList<ExcelWorkbookInfo> &workbooks);

private:
    QList<ExcelWorkbookInfo> *const mWorkbooks;
};

class ZAVWIDGETPARSER_EXPORT ZAVExcelFileDialog : public QDialog
{
    Q_OBJECT

public:
    // Answers the open-file question (parent, caption, filter); empty for none.
    using FileChooser = std::function<QString(QWidget *, const QString &, const QString &)>;
    // Runs a modal dialog or message box and returns its result.
    using DialogRunner = std::function<int(QDialog *)>;

    // The list stays the caller's; the dialog writes every change into it at once.
    explicit ZAVExcelFileDialog(QList<ExcelWorkbookInfo> *workbooks, QWidget *parent = nullptr);
    ~ZAVExcelFileDialog() override;

    // The current row's target, or a default record (new workbook) without one.
    ExcelWorkbookInfo getSelectedWorkbookInfo() const;
    bool isFooterTextChecked() const;

    void setCurrentRow(int row);
    void setFooterTextChecked(bool checked);

    ExcelWorkbookInfoModel *getModel() const;
    QTableView *getTableView() const;

    // Replace the platform's file dialog and the modal runs (tests); empty restores the defaults.
    static void setFileChooser(FileChooser chooser);
    static void setDialogRunner(DialogRunner runner);

public slots:
    void accept() override;
    void reject() override;
    void slotAddExcelSheet();
    void slotRemoveExcelSheet();
    void slotDoubleClicked(const QModelIndex &index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    int runModal(QDialog *dialog);
    void showInformation(const QString &text);

    class Private;
    std::unique_ptr<Private> d;
};

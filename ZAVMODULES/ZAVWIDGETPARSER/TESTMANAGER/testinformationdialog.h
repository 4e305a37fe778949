#pragma once
// Shows one record of a test script: its XML (highlighted, read-only) on the first tab and, on the
// second, what a tester attaches to it while recording: a comment ("Comments"), the mark that the
// test case continues here ("ContinueTest"), an external procedure ("ExternalProcedure") and the
// fixed clipboard parameters (the parameter model: clipboard id, value). Outside a recording the
// second tab only shows. The dialog changes no document: its caller reads the values back.

#include "zavwidgetparser_export.h"

#include <QDialog>
#include <QDomElement>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

class QDir;
class QLineEdit;
class QStandardItemModel;
class QTableView;

class ZAVWIDGETPARSER_EXPORT TestInformationDialog : public QDialog
{
    Q_OBJECT

public:
    // record and fixParameters may be null; mode is the test manager's state; scriptDir (not
    // owned) is where the file chooser starts, and follows the file chosen.
    TestInformationDialog(QDomElement record, int mode, bool continueChecked, bool continueAllowed, QDir *scriptDir,
                          QDomElement fixParameters, QWidget *parent = nullptr);
    ~TestInformationDialog() override;

    // The text of a line edit, "1"/"0" for a check box, by object name.
    QString getValue(const QString &objectName) const;
    QStandardItemModel *getParameterModel() const;

    // The parameters a script declares (clipboard outputs and table selections marked as
    // parameters), each name once in the order of its first declaration, with its default value.
    static QList<QPair<QString, QString>> scriptParameters(const QDomElement &root);

public slots:
    // Chooses the external procedure and lists its parameters (below one empty row).
    void openFileDialog();
    // Keeps exactly one row without a clipboard id in the parameter table.
    void paramDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

private:
    void setParameterHeaders();
    void appendParameterRow(const QString &id, const QString &value);

    QDir *scriptDir = nullptr;
    QLineEdit *externalProcedureEdit = nullptr;
    QTableView *parameterView = nullptr;
    QStandardItemModel *parameterModel = nullptr;
};

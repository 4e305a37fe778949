#pragma once
// Asks for the scripts to replay ("objFilename", several joined by ";"), the start type
// ("objStarttyp"), this or a new session ("objStartSession"), the record to start at
// ("objStart") and whether the records are numbered afresh ("objEnumerate"). With disabled set
// only the start type can be changed. The caller's folder follows the files chosen.

#include "zavwidgetparser_export.h"

#include <QDialog>
#include <QString>

class QDir;
class QLineEdit;

class ZAVWIDGETPARSER_EXPORT TestExecutionDialog : public QDialog
{
    Q_OBJECT

public:
    TestExecutionDialog(QWidget *parent, QString fileName, QDir *directory, bool disabled);
    ~TestExecutionDialog() override;

    // As the recording dialog's reader; a combo box gives the data of its current item.
    QString getValue(const QString &objectName) const;

public slots:
    void openFileDialog();

private:
    QLineEdit *fileNameEdit = nullptr;
    QDir *directory = nullptr;
};

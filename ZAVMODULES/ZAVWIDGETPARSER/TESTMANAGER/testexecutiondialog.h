#pragma once
// The question before a replay starts: the scripts to replay (separated by ";"), the start type,
// this or a new session, the record to start at and whether the records are numbered afresh.
// Locked, only the start type can be changed (the continuation of a script asks that alone).

#include "zavwidgetparser_export.h"

#include <QDialog>

class QDir;
class QLineEdit;

class ZAVWIDGETPARSER_EXPORT TestExecutionDialog : public QDialog
{
    Q_OBJECT

public:
    // directory is the caller's: the file chooser starts there and moves it to the last file chosen.
    TestExecutionDialog(QWidget *parent, QString fileName, QDir *directory, bool locked);
    ~TestExecutionDialog() override;

    // "objFilename", "objStarttyp", "objStartSession", "objStart" or "objEnumerate".
    QString getValue(const QString &objectName) const;

public slots:
    void openFileDialog();

private:
    QLineEdit *mFileName = nullptr;
    QDir *mDirectory = nullptr;
};

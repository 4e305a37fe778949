#pragma once
// The question before a recording starts: the file of the new script, the session id, a
// description and whether the test clipboard is taken over at replay. The test manager reads the
// answers by object name once the dialog was accepted.

#include "zavwidgetparser_export.h"

#include <QDialog>
#include <QDir>

class QLineEdit;

class ZAVWIDGETPARSER_EXPORT TestStartRecDialog : public QDialog
{
    Q_OBJECT

public:
    TestStartRecDialog(QString directoryPath, const QString &sessionId, QString description, QWidget *parent);
    ~TestStartRecDialog() override;

    // "Filename", "SessionID", "Description" or "TransferClipboard".
    QString getValue(const QString &objectName) const;
    // The file the recording goes to: a relative name lies in the dialog's folder.
    static QString resolveScriptPath(const QString &directoryPath, const QString &fileName);

public slots:
    // Accepts when the named file can be written; an existing file stays as it is.
    void dialogAccept();
    void openSaveFileDialog();

private:
    QDir mDirectory;
    QString mDirectoryPath;
    QLineEdit *mFileName = nullptr;
};

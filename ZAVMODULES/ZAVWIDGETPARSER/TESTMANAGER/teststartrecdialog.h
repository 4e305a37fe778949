#pragma once
// Asks for what a new recording needs: the script file, the session id, a description and
// whether the test clipboard is taken over at replay. The test manager reads the answers by
// object name ("Filename", "SessionID", "Description", "TransferClipboard") through getValue.

#include "zavwidgetparser_export.h"

#include <QDialog>
#include <QDir>
#include <QString>

class QLineEdit;

class ZAVWIDGETPARSER_EXPORT TestStartRecDialog : public QDialog
{
    Q_OBJECT

public:
    TestStartRecDialog(QString directoryPath, const QString &sessionId, QString description,
                       QWidget *parent = nullptr);
    ~TestStartRecDialog() override;

    // The value of the first line edit, text edit or check box named objectName ("1"/"0" for a
    // check box); empty when there is none.
    QString getValue(const QString &objectName) const;

    // The file a script named fileName is written to: a relative name lies in directory.
    static QString resolveScriptPath(const QString &directory, const QString &fileName);
    // Whether fileName could be written without touching what an existing file holds: an
    // existing file must open for appending, otherwise the nearest existing folder above it must
    // be a writable folder (a plain file there is refused, also for the superuser).
    static bool isWritableTarget(const QString &fileName);

public slots:
    void dialogAccept();
    void openSaveFileDialog();

private:
    QDir directory;
    QLineEdit *fileNameEdit = nullptr;
};

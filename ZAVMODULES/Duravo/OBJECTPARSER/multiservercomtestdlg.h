#pragma once
// Lets a user check that a host server answers before a profile is used: the start centre makes
// it with the server's address, port and SSL flag and calls open(); the dialog shows itself,
// sends the host's "TESTMODE" telegram through a request queue of its own (never the process's
// default one, whose host may be another) and lists the host's answer messages with an icon per
// kind. It has no time-out of its own: the queue's request time-out applies, and a failure
// arrives as a failure line. It stays open until the user closes it.

#include "comuixmldata.h"
#include "duravo_export.h"

#include <QDialog>
#include <QString>

#include <memory>

class MultiCOMUIXML;
class QListWidget;
class MultiserverComTestDlgPrivate;
namespace Ui {
class MultiserverComTestDlg;
}

class DURAVO_EXPORT MultiserverComTestDlg : public QDialog
{
    Q_OBJECT

public:
    MultiserverComTestDlg(const QString &host, const QString &port, bool ssl, QWidget *parent = nullptr);
    ~MultiserverComTestDlg() override;

    void setConnectionInfo(const QString &host, const QString &port, bool ssl);
    // Shows the dialog (not modal) and runs the test.
    void open() override;
    // Closes the dialog; when it had the keyboard, the window it was opened over gets it back.
    void done(int result) override;

    // The list of answer lines, and the queue of the test (null before the first test).
    QListWidget *getList() const;
    MultiCOMUIXML *getQueue() const;

    // The request time-out of the test (30 s); tests shorten it.
    static void setRequestTimeout(int ms);
    static int getRequestTimeout();

public slots:
    void slotResponseCOMUIXML(COMUIXMLData response);

private:
    void performTest();
    void addSuccessText(const QString &text);
    void addFailedText(const QString &text);
    void addDebugText(const QString &text);
    void addWarningText(const QString &text);

    Ui::MultiserverComTestDlg *ui;
    const std::unique_ptr<MultiserverComTestDlgPrivate> d;
};

#pragma once
// The dialog of a session's host job: its state, an error title, the job's messages and a time
// span for which the message log can be requested again from the host program "LGPGM2742".

#include "comuixmldata.h"

#include <QDialog>

#include <memory>

class JobStateDialog : public QDialog
{
    Q_OBJECT

public:
    JobStateDialog(const QString &user, const QString &jobName, int jobState, const QString &title,
                   const QString &messages, QWidget *parent);
    ~JobStateDialog() override;

    int getJobState() const;

public slots:
    void slotResponseCOMUIXML(COMUIXMLData response);
    void on_mRequestButton_clicked();
    void requestJobLog();

private:
    void updateStatus();

    class Private;
    const std::unique_ptr<Private> d;
};

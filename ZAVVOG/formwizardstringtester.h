#pragma once
// Tells whether a name typed into the form wizard is forbidden: empty, or one of the names the
// template marks as taken.

#include "zavvog_export.h"

#include <QObject>
#include <QStringList>

class ZAVVOG_EXPORT FormWizardStringTester : public QObject
{
    Q_OBJECT

public:
    FormWizardStringTester(const QStringList &names, QObject *parent);
    ~FormWizardStringTester() override;

signals:
    void signalIsForbidden(bool forbidden);

public slots:
    bool slotIsStringInList(QString text);

private:
    QStringList mNames;
};

/*
 * Compares a text, case-sensitively, with a copy of the name list taken at construction, and
 * reports the result both as a signal for connected editors and as a return value for direct
 * callers.
 */
#include "formwizardstringtester.h"

FormWizardStringTester::FormWizardStringTester(const QStringList &names, QObject *parent)
    : QObject(parent)
    , mNames(names)
{
}

FormWizardStringTester::~FormWizardStringTester() = default;

bool FormWizardStringTester::slotIsStringInList(QString text)
{
    const bool forbidden = text.isEmpty() || mNames.contains(text);
    emit signalIsForbidden(forbidden);
    return forbidden;
}

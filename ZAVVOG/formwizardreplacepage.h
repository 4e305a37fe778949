#pragma once
// The form wizard's page of names: one row per parameter of the template (type, old name, new
// name). Finish writes the new names into the template's attribute values and texts, in place of
// their "#old name#" placeholders, and drops the parameter list.

#include "zavvog_export.h"

#include <QDomDocument>
#include <QWizardPage>

class QStandardItemModel;
class QTreeView;
class FormWizardDelegate;

class ZAVVOG_EXPORT FormWizardReplacePage : public QWizardPage
{
    Q_OBJECT

public:
    FormWizardReplacePage(QDomDocument *document, QWidget *parent);
    ~FormWizardReplacePage() override;

    bool isComplete() const override;
    bool validatePage() override;

    QStandardItemModel *tableModel() const;
    QTreeView *view() const;
    FormWizardDelegate *delegate() const;

public slots:
    void slotBlockNext();

private:
    QDomDocument *mDocument;
    QStandardItemModel *mModel;
    QTreeView *mView;
    FormWizardDelegate *mDelegate;
    bool mBlocked = false;
};

#pragma once
// The wizard that asks for the names of a pasted template's parameters and writes them into the
// template (the document stays the caller's). Modal runs go through run(), which tests replace.

#include "zavvog_export.h"

#include <QDomDocument>
#include <QWizard>

#include <functional>

class QWizardPage;
class FormWizardReplacePage;

class ZAVVOG_EXPORT FormWizard : public QWizard
{
    Q_OBJECT

public:
    explicit FormWizard(QDomDocument *document);
    ~FormWizard() override;

    QWizardPage *createIntroPage();
    QWizardPage *createXmlPage(QDomDocument *document);
    FormWizardReplacePage *replacePage() const;

    // Runs the wizard modally on the document; 0 when it was cancelled.
    static int run(QDomDocument *document);
    // Replaces the modal run (tests); an empty function restores it.
    using Runner = std::function<int(FormWizard &wizard)>;
    static void setRunner(Runner runner);

private:
    QDomDocument *mDocument;
    FormWizardReplacePage *mReplacePage;
};

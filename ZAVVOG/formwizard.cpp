/*
 * Builds a three-page wizard over a caller's XML document: a greeting, the document's text, and
 * the page of names, the only one of the three that writes to the document. The text page takes
 * its text while the wizard is constructed, so it keeps showing the document as it was before the
 * renames. Each modal run builds a fresh wizard on the stack and hands it either to the stored
 * function or to exec().
 */
#include "formwizard.h"

#include "formwizardreplacepage.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

// A local static exists from its first use, so a replacement can be set at any time, even during
// static initialization.
FormWizard::Runner &runner()
{
    static FormWizard::Runner current;
    return current;
}

} // namespace

FormWizard::FormWizard(QDomDocument *document)
    : QWizard(nullptr)
    , mDocument(document)
{
    addPage(createIntroPage());
    addPage(createXmlPage(document));
    mReplacePage = new FormWizardReplacePage(document, this);
    addPage(mReplacePage);
}

FormWizard::~FormWizard() = default;

QWizardPage *FormWizard::createIntroPage()
{
    auto *page = new QWizardPage;
    page->setTitle(QStringLiteral("FormWizard"));
    auto *label = new QLabel(QStringLiteral("This wizard will help you. :)"));
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(label);
    return page;
}

QWizardPage *FormWizard::createXmlPage(QDomDocument *document)
{
    auto *page = new QWizardPage;
    page->setTitle(QStringLiteral("XML"));
    // Plain text: the template is shown, never interpreted as rich text.
    auto *label = new QLabel(document ? document->toString(1) : QString());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *scroll = new QScrollArea;
    scroll->setWidget(label);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(scroll);
    return page;
}

FormWizardReplacePage *FormWizard::replacePage() const
{
    return mReplacePage;
}

int FormWizard::run(QDomDocument *document)
{
    FormWizard wizard(document);
    // An empty function tests false, which leads to the real dialog.
    if (runner())
        return runner()(wizard);
    return wizard.exec();
}

void FormWizard::setRunner(Runner replacement)
{
    runner() = std::move(replacement);
}

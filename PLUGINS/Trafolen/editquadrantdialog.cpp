/*
 * Lets the user change the description of one quadrant while its key is only displayed.
 * setQuadrant() copies both texts into the fields, and accept() writes the description back to the
 * same object, which must therefore still exist at that time.
 */
#include "editquadrantdialog.h"

#include "quadrant.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

EditQuadrantDialog::EditQuadrantDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("EditQuadrantDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(412, 132);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    mKeyLabel = new QLabel(this);
    mKeyLabel->setObjectName(QStringLiteral("label"));
    mKey = new QLineEdit(this);
    mKey->setObjectName(QStringLiteral("lineKey"));
    mKey->setEnabled(false);
    mDescriptionLabel = new QLabel(this);
    mDescriptionLabel->setObjectName(QStringLiteral("label_2"));
    mDescription = new QLineEdit(this);
    mDescription->setObjectName(QStringLiteral("lineDescription"));
    // The limit also applies to setText(): a description of 30 characters is shown as its first
    // 25, and Ok stores those 25.
    mDescription->setMaxLength(25);
    form->addRow(mKeyLabel, mKey);
    form->addRow(mDescriptionLabel, mDescription);
    layout->addLayout(form);
    QDialogButtonBox *buttons = createOkCancel(this);
    layout->addWidget(buttons);
    setTabOrder(mKey, mDescription);
    setTabOrder(mDescription, buttons);
    retranslate();
}

void EditQuadrantDialog::retranslate()
{
    setWindowTitle(tr("PGM2809"));
    mKeyLabel->setText(tr("PGM0859") + QLatin1Char(':'));
    mDescriptionLabel->setText(tr("PGM2745") + QLatin1Char(':'));
}

void EditQuadrantDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

// Null empties both fields, and Ok then closes the dialog without writing. The dialog does not own
// the quadrant.
void EditQuadrantDialog::setQuadrant(Quadrant *quadrant)
{
    mQuadrant = quadrant;
    mKey->setText(quadrant ? quadrant->key() : QString());
    mDescription->setText(quadrant ? quadrant->description() : QString());
}

void EditQuadrantDialog::accept()
{
    // Changes the object in memory only; nothing here saves it.
    if (mQuadrant)
        mQuadrant->setDescription(mDescription->text());
    QDialog::accept();
}

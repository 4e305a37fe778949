/*
 * Builds a page with two word-wrapped labels, one above the other, which belong to the page and
 * are deleted with it, and sets the texts in the constructor.
 */
#include "welcomepage.h"

#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

WelcomePage::WelcomePage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("WelcomePage"));
    setWindowTitle(QStringLiteral("WizardPage"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // This expanding spacer and its twin below the labels share the spare height, which keeps the
    // text in the vertical middle of the page.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setWordWrap(true);
    verticalLayout->addWidget(label_2);
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setWordWrap(true);
    verticalLayout->addWidget(label_3);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setTitle(tr("ZAV Vodev Everer"));
    setSubTitle(tr("PGM3133"));
    label_2->setText(tr("KRT2105"));
    label_3->setText(tr("KRT2106"));
}

WelcomePage::~WelcomePage() = default;

#pragma once
// The first page of the first-start wizard: a title and two paragraphs of text.

#include <QWizardPage>

class QLabel;

class WelcomePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit WelcomePage(QWidget *parent = nullptr);
    ~WelcomePage() override;

    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
};

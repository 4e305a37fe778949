#pragma once
// Edits the description of one quadrant; the key is shown, not chosen. The owner hands the
// quadrant over before every run and saves it after an acceptance.

#include "tlsverwdlg.h"

class QEvent;
class QLabel;
class QLineEdit;
class Quadrant;

class EditQuadrantDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit EditQuadrantDialog(QWidget *parent = nullptr);
    void setQuadrant(Quadrant *quadrant);
    Quadrant *quadrant() const { return mQuadrant; }
    // The form is filled by setQuadrant only.
    void fillFromModel() override {}

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    Quadrant *mQuadrant = nullptr;
    QLabel *mKeyLabel;
    QLabel *mDescriptionLabel;
    QLineEdit *mKey;
    QLineEdit *mDescription;
};

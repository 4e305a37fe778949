#pragma once
// Chooses the current quadrant of the current company; the choice is kept in the plug-in
// configuration.

#include "tlsverwdlg.h"

class QEvent;
class QTableWidget;

class ChooseQuadrantDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit ChooseQuadrantDialog(QWidget *parent = nullptr);
    void fillFromModel() override;
    QTableWidget *table() const { return mTable; }

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QTableWidget *mTable;
};

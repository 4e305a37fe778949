#pragma once
// Chooses one or more stock places of the current company for a stock point. Each chosen place
// comes back as a new object with one default rack (rack 0, levels 1 to 1) for the caller to
// merge into the waypoint; the company's own places are never handed out.

#include "tlsverwdlg.h"

#include <QList>

class QEvent;
class QTableWidget;
class StockPlace;

class AddStockPlaceDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit AddStockPlaceDialog(QWidget *parent = nullptr);
    // Closes at once (as cancelled) without a current company.
    void fillFromModel() override;
    // The places of the last acceptance; the caller deletes them after use.
    QList<StockPlace *> chosenStockPlaces() const { return mChosen; }
    QTableWidget *table() const { return mTable; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QList<StockPlace *> mChosen;
    QTableWidget *mTable;
};

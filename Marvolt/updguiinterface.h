#pragma once
// What the update dialog needs of a display: the waiting content, the content with one row per
// order, an order's state, the user's choices and the mark of the order being processed.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QWidget;
class UPDOrder;

class UPDGuiInterface : public QObject
{
    Q_OBJECT

public:
    UPDGuiInterface()
        : QObject(nullptr)
    {
    }

    virtual QWidget *createStartWidget(QWidget *parent) = 0;
    // Replaces orders by the orders that got an enabled row, in their former order.
    virtual QWidget *createUpdateWidget(QList<UPDOrder *> &orders, QWidget *parent) = 0;
    virtual void showOrderState(UPDOrder *order) = 0;
    // orderId -> (choice, text of the chosen item)
    virtual QHash<int, QPair<int, QString>> getSelection() = 0;
    virtual void highlightOrder(UPDOrder *) {}
    virtual void unhighlightOrder(UPDOrder *) {}

public slots:
    virtual void slotBtnOkClicked() {}
    virtual void slotBtnCancelClicked() {}

signals:
    void signalWidgetUpdated(QWidget *widget);
};

#pragma once
// The start centre's update display: rows grouped by profile, each order's state in its row, the
// user's version choices and the mark of the order being processed.

#include "updguiinterface.h"

#include <QHash>
#include <QList>

class PluginWidget;

class UPDGuiDisplay : public UPDGuiInterface
{
public:
    UPDGuiDisplay();

    QWidget *createStartWidget(QWidget *parent) override;
    QWidget *createUpdateWidget(QList<UPDOrder *> &orders, QWidget *parent) override;
    void showOrderState(UPDOrder *order) override;
    QHash<int, QPair<int, QString>> getSelection() override;
    void highlightOrder(UPDOrder *order) override;
    void unhighlightOrder(UPDOrder *order) override;
    void slotBtnOkClicked() override;
    void slotBtnCancelClicked() override;

    // The row of an order with an enabled row, else null.
    PluginWidget *rowOf(const UPDOrder *order) const;

private:
    QHash<int, PluginWidget *> mRowByOrderId;
    QHash<QString, QString> mInstalledVersions;
    QList<UPDOrder *> mUpdatableOrders;
    PluginWidget *mHighlightedRow = nullptr;
};

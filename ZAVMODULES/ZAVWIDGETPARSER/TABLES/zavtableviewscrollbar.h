#pragma once
// The horizontal scroll bar of the host list. It announces every change of its visibility: the
// footer row sits right under the list's cells and is laid out again when the bar comes or goes.

#include "zavwidgetparser_export.h"

#include <QScrollBar>

class ZAVWIDGETPARSER_EXPORT ZAVTableViewScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ZAVTableViewScrollBar(QWidget *parent = nullptr);
    ~ZAVTableViewScrollBar() override;

signals:
    // The name as the table connects to it.
    void visiblityChanged();

public slots:
    void hide();
    void setHidden(bool hidden);
    void setVisible(bool visible) override;
};

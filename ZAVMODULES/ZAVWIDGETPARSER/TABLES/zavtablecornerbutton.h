#pragma once
// A button that fills a corner of a host list (left of the footer row or of the input row) and
// paints itself like a single header section.

#include "zavwidgetparser_export.h"

#include <QAbstractButton>

class ZAVWIDGETPARSER_EXPORT ZAVTableCornerButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ZAVTableCornerButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

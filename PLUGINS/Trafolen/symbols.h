#pragma once
// The legend of the network drawing: the four kinds of waypoint circles and the four kinds of
// route lines, each with its label, painted from the drawing's own colours.

#include <QDialog>

class QPaintEvent;

class Symbols : public QDialog
{
    Q_OBJECT

public:
    explicit Symbols(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#pragma once
// A transparent marker that shows, on top of a screen container, the rectangle an object
// occupies or will occupy while the user places it: a red frame and, above it, an optional
// label with the position in raster units of the container. The GUI session's layout editing
// creates it as a child of the container, sizes it to the object, moves it with the pointer and
// shows it. Every mouse event passes through to the widgets below.
//
// The label shows only on character-raster containers (parent property "pGridTypes" 1); the
// raster comes from the reference widget's "mRasterSize". The size and move operations below
// measure the frame, not the label above it, and hide QWidget's own ones of the same name.

#include "duravo_export.h"

#include <QWidget>

#include <memory>

class DURAVO_EXPORT Overlay : public QWidget
{
    Q_OBJECT

public:
    explicit Overlay(QWidget *parent = nullptr);
    ~Overlay() override;

    void setPositionVisible(bool visible);
    bool isPositionVisible() const;
    // The text the position label shows (empty while it shows none).
    QString getPositionText() const;
    // The width the frame is drawn with: the last width limit given, else the overlay's width.
    int getFrameWidth() const;
    // Height of the label above the frame while it is in use, else 0.
    int getLabelHeight() const;

    // Places the frame's top left corner at (x, y).
    void moveTo(int x, int y);
    // Places the frame at position inside reference and shows that position in raster units.
    void moveTo(const QPoint &position, QWidget *reference);
    // Moves the overlay by offset.
    void move(const QPoint &offset);

    void setMinimumHeight(int height);
    void setMaximumHeight(int height);
    void setMinimumWidth(int width);
    void setMaximumWidth(int width);

    void show();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};

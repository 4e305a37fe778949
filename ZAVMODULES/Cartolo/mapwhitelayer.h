#pragma once
// A white veil over the tiles whose opacity the user sets with the tool bar's slider, so that
// markers and lines stand out.

#include "geomapoverlay.h"

#include <QObject>

class MapWhiteLayer : public QObject, public GeoMapOverlay
{
    Q_OBJECT
public:
    explicit MapWhiteLayer(QObject *parent = nullptr);

    int opacity() const;
    void paint(QPainter *painter) override;

signals:
    void signalOpacityChanged();

public slots:
    void slotSetOpacity(int opacity);

private:
    int mOpacity = 0;
};

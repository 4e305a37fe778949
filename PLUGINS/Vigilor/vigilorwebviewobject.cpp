#include "vigilorwebviewobject.h"

#include <QWebSettings>
#include <QWheelEvent>

VigilorWebViewObject::VigilorWebViewObject(QWidget *parent) : QWebView(parent)
{
    page()->settings()->setFontSize(QWebSettings::DefaultFontSize, 12);
}

void VigilorWebViewObject::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() != Qt::ControlModifier) {
        QWebView::wheelEvent(event);
        return;
    }
    const int steps = event->angleDelta().y() / 8 / 15;
    // Counted in tenths, so that repeated steps cannot drift past the bounds by rounding.
    const qreal factor = qRound(zoomFactor() * 10.0 + steps) / 10.0;
    if (factor > 0.0 && factor < 2.0)
        setZoomFactor(factor);
    event->accept();
}

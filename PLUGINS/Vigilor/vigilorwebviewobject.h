#pragma once
// The web view of the system monitor's windows: a fixed default font size and zoom by Ctrl and
// the mouse wheel (0.1 per wheel step, kept strictly between 0 and 2).

#include <QWebView>

class VigilorWebViewObject : public QWebView
{
    Q_OBJECT

public:
    explicit VigilorWebViewObject(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

#pragma once
// The system's proxy around every application style: MDI title bars as thin as their frame, a
// separator line under the menu bar, and on request a fixed scroll-bar extent and tool-bar icon
// size (the GUI session announces both). StyleFactory makes it; QApplication::setStyle owns it.

#include "duravo_export.h"

#include <QProxyStyle>

#include <memory>

class DURAVO_EXPORT ProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Null means QProxyStyle's default base style. The proxy takes ownership of style.
    explicit ProxyStyle(QStyle *style = nullptr);
    ~ProxyStyle() override;

    // 0 keeps the base style's value.
    int getToolButtonIconSize() const;
    void setToolButtonIconSize(int size);
    int getScrollBarExtent() const;
    void setScrollBarExtent(int extent);

    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};

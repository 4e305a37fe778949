/*
 * Answers a few style questions itself and passes the rest to the base style. The two stored sizes
 * are read each time a metric is asked for, so a setter affects later queries but triggers no new
 * layout or repaint by itself.
 */
#include "proxystyle.h"

class ProxyStyle::Private
{
public:
    // 0 means not set, so pixelMetric falls through to the base style for both sizes.
    int toolButtonIconSize = 0;
    int scrollBarExtent = 0;
};

ProxyStyle::ProxyStyle(QStyle *style) : QProxyStyle(style), d(new Private) {}

ProxyStyle::~ProxyStyle() = default;

int ProxyStyle::getToolButtonIconSize() const
{
    return d->toolButtonIconSize;
}

void ProxyStyle::setToolButtonIconSize(int size)
{
    d->toolButtonIconSize = size;
}

int ProxyStyle::getScrollBarExtent() const
{
    return d->scrollBarExtent;
}

void ProxyStyle::setScrollBarExtent(int extent)
{
    d->scrollBarExtent = extent;
}

QRect ProxyStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    return QProxyStyle::subElementRect(element, option, widget);
}

void ProxyStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
}

int ProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_TitleBarHeight:
        // MDI sub-window title bars as thin as their frame.
        return QProxyStyle::pixelMetric(PM_MdiSubWindowFrameWidth, option, widget);
    case PM_ScrollBarExtent:
        if (d->scrollBarExtent != 0)
            return d->scrollBarExtent;
        break;
    // One size serves both metrics: with 24 set, the tool bar's icons and its extension button
    // both get 24.
    case PM_ToolBarExtensionExtent:
    case PM_ToolBarIconSize:
        if (d->toolButtonIconSize != 0)
            return d->toolButtonIconSize;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ProxyStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    // Answered for every widget, whatever the base style would say.
    if (hint == SH_DrawMenuBarSeparator)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Colours, inverse image and blinking of the widget base: style-sheet rules for widgets and
// actions, brushes and roles for table cells.

#include "zavobject.h"

#include "zavdataitemroles.h"
#include "zavobject_p.h"

#include "logmodule.h"

#include <QAction>
#include <algorithm>
#include <QBrush>
#include <QMetaMethod>
#include <QStyle>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

// One timer for every blinking object of the process; created by the first one, never stopped.
QTimer *gBlinkTimer = nullptr;

// Channels are written as whole numbers from 0 to 255, alpha included: half-transparent red gives
// rgba(255, 0, 0, 128).
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Changes the colour in place, in a fixed order: lightness, then alpha, then saturation, which
// rebuilds the colour from HSV and carries over the alpha just set. A lightness of 0, an alpha
// outside 0 to 254 and a saturation outside 0 to 254 each leave that part alone.
void modifyColor(QColor &color, int lightness, int alpha, int saturation)
{
    // The value is an offset in percent: 20 calls lighter(120) and brightens, -20 calls
    // lighter(80), which Qt treats as darkening.
    if (lightness != 0)
        color = color.lighter(100 + lightness);
    if (alpha >= 0 && alpha < 255)
        color.setAlpha(alpha);
    // Deliberately tested on the value alone: a saturation given without a colour still makes one.
    if (saturation != 255 && saturation >= 0 && saturation < 255)
        color = QColor::fromHsv(color.hue(), saturation, color.value(), color.alpha());
}

} // namespace

QColor ZAVObject::getYellowColor(bool bright)
{
    return bright ? QColor(Qt::yellow) : QColor(QStringLiteral("#B1B700"));
}

// Null until applyColors has met the first blinking object, so a caller has to check the result.
QTimer *ZAVObject::getBlinkTimer()
{
    return gBlinkTimer;
}

// In the arrays, index 0 belongs to the foreground and index 1 to the background. Colours are
// settled first (inverse image), then written as normal rules or cell brushes, and blinking is
// added last.
void ZAVObject::applyColors(QColor foreground, QColor background, QString &styleSheet, int backgroundBrushStyle,
                            const int lightness[2], const int saturation[2], const int alpha[2], int column)
{
    // A table cell keeps its inverse flag in the item; everything else keeps it in the state bits.
    const bool inverse = d->dataItem ? d->cellValue(0, ZAVDataItemRoles::InverseRole).toBool()
                                     : d->states.testFlag(InverseState);
    if (inverse) {
        const QPalette palette = getPalette();
        // The swap below needs two real colours, so one that was not given is taken from the
        // palette.
        if (!foreground.isValid()) {
            foreground = palette.color(QPalette::WindowText);
            if (!foreground.isValid())
                foreground = palette.color(QPalette::Text);
        }
        if (!background.isValid()) {
            background = palette.color(QPalette::Base);
            if (!background.isValid())
                background = palette.color(QPalette::Window);
            // After the swap this colour becomes the text colour, and transparent text could not
            // be seen; white stands in for it.
            if (!background.isValid() || background == QColor(Qt::transparent))
                background = QColor(Qt::white);
        }
        std::swap(foreground, background);
        // Tested after the swap, so it looks at the former text colour. Light grey text (200, 200,
        // 200) on dark blue becomes a grey background of lightness 200, and the text turns black
        // instead of blue.
        if (background.lightness() >= 128)
            foreground = QColor(Qt::black);
    }

    // The 1 is Qt::SolidPattern: only the background has a selectable brush style. Lightness,
    // alpha and saturation are applied to copies inside the call, so the blink rules below start
    // from the unmodified colours.
    buildColorStyleSheet(foreground, background, styleSheet, 1, backgroundBrushStyle, lightness[0], lightness[1],
                         alpha[0], alpha[1], saturation[0], saturation[1], column);

    if (!d->states.testFlag(BlinkState))
        return;
    const QPalette palette = getPalette();
    if (!foreground.isValid()) {
        foreground = palette.color(QPalette::WindowText);
        if (!foreground.isValid())
            foreground = palette.color(QPalette::Text);
    }
    if (!background.isValid()) {
        background = palette.color(QPalette::Window);
        if (!background.isValid())
            background = palette.color(QPalette::Base);
    }
    // Has to follow buildColorStyleSheet, which looks up d->object; the blink code reads that
    // pointer but does not set it.
    buildBlinkStyleSheet(foreground, background, styleSheet);

    // One shared timer makes all connected objects change phase together, every 500 ms, so a full
    // cycle takes one second.
    if (!gBlinkTimer) {
        gBlinkTimer = new QTimer;
        gBlinkTimer->setInterval(500);
        gBlinkTimer->start();
    }
    // The timer finds the slot by name: every blinking class declares it.
    auto *self = dynamic_cast<QObject *>(this);
    if (!self)
        return;
    // The signature must be in Qt's normalised form, without spaces or parameter names; a slot
    // that is not found gives -1.
    const int slot = self->metaObject()->indexOfSlot("slotInvertBlinkProperty()");
    if (slot < 0) {
        DURAVOLOG(WARNING) << "Blinking object without slotInvertBlinkProperty(): "
                           << self->metaObject()->className();
        return;
    }
    // Colours may be applied repeatedly to one object. Without the unique connection the slot
    // would run twice per tick, and the two inversions would cancel each other.
    QObject::connect(gBlinkTimer, QMetaMethod::fromSignal(&QTimer::timeout), self, self->metaObject()->method(slot),
                     Qt::UniqueConnection);
}

// Has two outputs: a table cell gets brushes in its item and styleSheet stays untouched, any other
// object gets rules appended to styleSheet. An invalid colour writes nothing, so an existing brush
// or rule stays in force.
void ZAVObject::buildColorStyleSheet(const QColor &foreground, const QColor &background, QString &styleSheet,
                                     int foregroundBrushStyle, int backgroundBrushStyle, int foregroundLightness,
                                     int backgroundLightness, int foregroundAlpha, int backgroundAlpha,
                                     int foregroundSaturation, int backgroundSaturation, int column)
{
    if (!d->object)
        d->object = dynamic_cast<QObject *>(this);
    QColor fc = foreground;
    QColor bc = background;
    modifyColor(fc, foregroundLightness, foregroundAlpha, foregroundSaturation);
    modifyColor(bc, backgroundLightness, backgroundAlpha, backgroundSaturation);

    if (d->dataItem) {
        if (fc.isValid())
            d->dataItem->setData(column, Qt::ForegroundRole,
                                 QBrush(fc, static_cast<Qt::BrushStyle>(foregroundBrushStyle)));
        if (bc.isValid())
            d->dataItem->setData(column, Qt::BackgroundRole,
                                 QBrush(bc, static_cast<Qt::BrushStyle>(backgroundBrushStyle)));
        return;
    }
    if (!d->object)
        return;
    // A QAction has no style sheet, so its rules address the ZAVToolButton class instead of the
    // action's own class. The leading dot matches exactly the named class, not classes derived
    // from it.
    const bool action = qobject_cast<QAction *>(d->object) != nullptr;
    const QString className = QString::fromLatin1(d->object->metaObject()->className());
    if (fc.isValid()) {
        if (action)
            styleSheet += QStringLiteral(".ZAVToolButton{color: %1;} ").arg(rgba(fc));
        else
            styleSheet += QStringLiteral(".%1{color: %2;} ").arg(className, rgba(fc));
    }
    // The selection colour is the background at 140 percent brightness: (100, 50, 0) gives (140,
    // 70, 0).
    if (bc.isValid()) {
        if (action)
            styleSheet += QStringLiteral(".ZAVToolButton{background: %1;} ").arg(rgba(bc));
        else
            styleSheet += QStringLiteral(".%1{background: %2; selection-background-color: %3; } ")
                              .arg(className, rgba(bc), rgba(bc.lighter(140)));
    }
}

void ZAVObject::buildBlinkStyleSheet(const QColor &foreground, const QColor &background, QString &styleSheet)
{
    // For a cell the blink mark moves from the state bits into the item's BlinkRole. With the bit
    // cleared, a later applyColors adds no blinking unless the bit is set again.
    if (d->dataItem) {
        d->dataItem->setData(d->dataItemColumn, Qt::ForegroundRole, foreground);
        d->dataItem->setData(d->dataItemColumn, ZAVDataItemRoles::BlinkRole, true);
        d->states &= ~StateFlags(BlinkState);
        return;
    }
    if (!d->object)
        return;
    const bool action = qobject_cast<QAction *>(d->object) != nullptr;
    QColor fb = foreground;
    // The blink phase shows the same colour at 40 percent of its opacity: alpha 255 becomes 102.
    fb.setAlphaF(fb.alphaF() * 0.4);
    if (action)
        styleSheet += QStringLiteral(".ZAVToolButton[blink=true]{ color: %1;} ").arg(rgba(fb));
    else
        styleSheet += QStringLiteral("*[blink=true]{ color: %1;} ").arg(rgba(fb));
    if (background.isValid()) {
        QColor bb = background;
        bb.setAlphaF(bb.alphaF() * 0.4);
        QColor selection = background.lighter(140);
        selection.setAlpha(background.alpha());
        if (action)
            styleSheet += QStringLiteral(".ZAVToolButton[blink=true]{background: %1;} ").arg(rgba(bb));
        else
            styleSheet +=
                QStringLiteral(".%1[blink=true]{background: %2; selection-background-color: %3; } ")
                    .arg(QString::fromLatin1(d->object->metaObject()->className()), rgba(bb), rgba(selection));
    }
    // Creates the dynamic property that the selectors above test and invertBlinkProperty flips.
    // Starting with false shows the normal colours first.
    d->object->setProperty("blink", false);
}

// Called from the slots the blink timer drives. Without a known widget, or for a cell, there is
// nothing to flip.
void ZAVObject::invertBlinkProperty()
{
    if (d->dataItem || !d->widget)
        return;
    const QVariant blink = d->widget->property("blink");
    // An invalid value means the property was never set, so no blink rules exist for this widget.
    if (!blink.isValid())
        return;
    d->widget->setProperty("blink", !blink.toBool());
    // The property selectors are evaluated when the sheet is set and the widget polished.
    d->widget->setStyleSheet(d->widget->styleSheet());
    d->widget->style()->unpolish(d->widget);
    d->widget->style()->polish(d->widget);
}

// Adds the text under the key "append", so a second call replaces the text of the first.
void ZAVObject::appendStyleSheet(const QString &text)
{
    if (d->dataItem || text.isEmpty())
        return;
    QWidget *widget = d->widget ? d->widget : dynamic_cast<QWidget *>(this);
    if (widget) {
        d->widget = widget;
        const QString before = widget->styleSheet();
        replaceOwnStyleSheet(QStringLiteral("append"), text);
        // A changed sheet has polished the widget already.
        if (widget->styleSheet() == before) {
            // setStyleSheet was skipped because the text is the same, so the widget is polished by
            // hand to have property selectors evaluated again.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        return;
    }
    if (!d->object)
        d->object = dynamic_cast<QObject *>(this);
    // An object that is not a widget has no sheet; the text is left in its dynamic property "css".
    if (d->object)
        d->object->setProperty("css", text);
}

void ZAVObject::replaceOwnStyleSheet(const QString &key, const QString &text)
{
    replaceOwnStyleSheets({{key, text}});
}

// Collects all replacements in one string and sets the sheet at most once, since each
// setStyleSheet makes Qt restyle the widget.
void ZAVObject::replaceOwnStyleSheets(const QHash<QString, QString> &texts)
{
    QWidget *widget = d->widget ? d->widget : dynamic_cast<QWidget *>(this);
    if (!widget)
        return;
    const QString current = widget->styleSheet();
    QString sheet = current;
    // The font rule always stands before the colour rules.
    QStringList keys = texts.keys();
    // QHash has no stable order. Sorting makes equal input give equal text, which the comparison
    // at the end relies on.
    std::sort(keys.begin(), keys.end());
    if (keys.removeOne(QStringLiteral("font")))
        keys.prepend(QStringLiteral("font"));
    for (const QString &key : qAsConst(keys)) {
        const QString previous = d->ownStyleSheets.value(key);
        if (!previous.isEmpty()) {
            // The old text is cut out and the new one goes to the end: with "A" replaced by "C",
            // the sheet "XAB" becomes "XBC". If the old text is no longer in the sheet, nothing is
            // removed.
            const int at = sheet.lastIndexOf(previous);
            if (at >= 0)
                sheet.remove(at, previous.size());
        }
        sheet += texts.value(key);
        d->ownStyleSheets.insert(key, texts.value(key));
    }
    if (sheet != current)
        widget->setStyleSheet(sheet);
}

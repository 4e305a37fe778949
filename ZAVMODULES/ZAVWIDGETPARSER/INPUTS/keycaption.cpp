#include "keycaption.h"

#include <QFontMetrics>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace {

// The size of the caption's text in font on one line.
QSize lineSize(const QFont &font, const QString &text, const QRect &rect)
{
    return QFontMetrics(font).boundingRect(rect, Qt::AlignCenter, text).size();
}

bool fitsOnOneLine(const QFont &font, const QString &text, const QRect &rect)
{
    const QSize size = lineSize(font, text, rect);
    return size.width() <= rect.width() && size.height() <= rect.height();
}

} // namespace

KeyCaption::Fit KeyCaption::fit(const QPushButton *key, const QStyleOptionButton &option)
{
    Fit fit;
    fit.font = key->font();
    fit.text = option.text;
    QStyle *style = key->style();
    fit.rect = style->subElementRect(QStyle::SE_PushButtonContents, &option, key);
    // A key's caption is what it types: an "&" is drawn as it is, never taken for a mnemonic (the
    // style would draw nothing for the "&" key).
    fit.flags = Qt::AlignCenter;
    if (option.text.isEmpty() || !option.icon.isNull())
        return fit;
    if (!option.text.contains(QLatin1Char('&')) && fitsOnOneLine(fit.font, option.text, fit.rect))
        return fit;
    fit.ownDrawing = false;

    // The fonts to try, from the key's own one down to the least, the least included. Style sheets
    // give the keys' fonts in pixels (tried a pixel apart), other fonts come in points (half a point
    // apart).
    const QFont own = key->font();
    const bool pixels = own.pixelSize() > 0;
    const qreal size = pixels ? own.pixelSize() : own.pointSizeF();
    const qreal pointInUnits = pixels ? key->logicalDpiY() / 72.0 : 1.0;
    const qreal least = qMin(size, qMax(size * leastShare, leastPointSize * pointInUnits));
    const qreal step = pixels ? 1.0 : 0.5;
    QList<QFont> fonts{own};
    for (qreal next = size - step;; next -= step) {
        const bool last = next <= least + 1e-6;
        QFont font = own;
        if (pixels)
            font.setPixelSize(int(std::ceil((last ? least : next) - 1e-6)));
        else
            font.setPointSizeF(last ? least : next);
        fonts << font;
        if (last)
            break;
    }

    // On one line in the largest font that holds it ...
    for (const QFont &font : fonts) {
        if (fitsOnOneLine(font, option.text, fit.rect)) {
            fit.font = font;
            return fit;
        }
    }
    // ... otherwise on two or more lines, broken at its spaces and between a word's parts ("Pg Up"
    // for "PgUp"), where the key is tall enough ...
    QString breakable = option.text;
    for (int i = breakable.size() - 1; i > 0; --i) {
        if (breakable.at(i).isUpper() && breakable.at(i - 1).isLower())
            breakable.insert(i, QLatin1Char(' '));
    }
    if (breakable.contains(QLatin1Char(' '))) {
        const int wrapped = fit.flags | Qt::TextWordWrap;
        for (const QFont &font : fonts) {
            const QRect needs = QFontMetrics(font).boundingRect(fit.rect, wrapped, breakable);
            if (needs.width() <= fit.rect.width() && needs.height() <= fit.rect.height()) {
                fit.font = font;
                fit.text = breakable;
                fit.flags = wrapped;
                return fit;
            }
        }
    }
    // ... and where not even that holds it, cut short in the least font: each part on a line of its
    // own, cut where it must ("Pg" over "Do…" for "PgDown"), where the key is tall enough for them,
    // otherwise on one line.
    fit.font = fonts.last();
    const QFontMetrics metrics(fit.font);
    const QStringList parts = breakable.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() > 1 && parts.size() * metrics.lineSpacing() <= fit.rect.height()) {
        QStringList lines;
        for (const QString &part : parts)
            lines << metrics.elidedText(part, Qt::ElideRight, fit.rect.width());
        fit.text = lines.join(QLatin1Char('\n'));
        return fit;
    }
    fit.text = metrics.elidedText(option.text, Qt::ElideRight, fit.rect.width());
    return fit;
}

bool KeyCaption::paint(QPushButton *key, const QStyleOptionButton &option)
{
    const Fit fitted = fit(key, option);
    if (fitted.ownDrawing)
        return false;
    QStylePainter painter(key);
    // The key as its style draws it, without the caption ...
    QStyleOptionButton bare = option;
    bare.text.clear();
    painter.drawControl(QStyle::CE_PushButton, bare);
    // ... and the caption in its fitted font, moved as the style moves a pressed key's caption.
    QStyle *style = key->style();
    QRect rect = fitted.rect;
    if (option.state & (QStyle::State_On | QStyle::State_Sunken))
        rect.translate(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, key),
                       style->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, key));
    painter.setFont(fitted.font);
    style->drawItemText(&painter, rect, fitted.flags, option.palette, option.state & QStyle::State_Enabled,
                        fitted.text, QPalette::ButtonText);
    return true;
}

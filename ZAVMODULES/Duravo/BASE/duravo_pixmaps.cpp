// Duravo: the pixmap cache, generated icons, text fitting, the character raster and the small
// widget helpers. GUI thread only.

#include "duravo.h"

#include "duravo_p.h"

#include <QColor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

// The blank key cap and option button the generated icons are painted on.
QString keyTemplate() { return QStringLiteral("key_empty.png"); }
QString optionTemplate() { return QStringLiteral("ZAVPushButton_Vorlage.png"); }

// The return arrow, drawn from the default font.
const QChar kReturnArrow(0x21B5);

// Both createPixmap overloads load through here. An empty or unreadable path gives a null pixmap,
// which they return but do not cache.
QPixmap loadImage(const QString &path)
{
    if (path.isEmpty())
        return QPixmap();
    // Format detected from the contents: image names from the host do not always carry the
    // right suffix.
    return QPixmap(path, nullptr, Qt::AutoColor);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cache

QPixmap Duravo::createPixmap(const QString &name, const QString &baseDir)
{
    // The key is the bare name, so baseDir counts only on a miss: once a name is cached, its image
    // is returned whatever directory is asked for.
    const auto cached = d->pixmapCache.constFind(name);
    if (cached != d->pixmapCache.constEnd())
        return *cached;
    const QPixmap pixmap = loadImage(checkImagePath(name, baseDir));
    // Failed loads are left out of the cache, so the next call for the same name tries the file
    // again.
    if (!pixmap.isNull())
        d->pixmapCache.insert(name, pixmap);
    return pixmap;
}

// Scaled copies are cached apart from the unscaled image, under a key built from the name and the
// requested size. For example, "a.png" at 40 by 30 is stored as "a.png#SIZE#40#SEP#30".
QPixmap Duravo::createPixmap(const QString &name, const QSize &size, const QString &baseDir)
{
    const QString key = QStringLiteral("%1#SIZE#%2#SEP#%3").arg(name).arg(size.width()).arg(size.height());
    const auto cached = d->pixmapCache.constFind(key);
    if (cached != d->pixmapCache.constEnd())
        return *cached;
    QPixmap pixmap = loadImage(checkImagePath(name, baseDir));
    // The aspect ratio is kept, so the result may be smaller than asked for in one direction: a
    // 100 by 50 image requested at 40 by 40 comes out as 40 by 20.
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Checked a second time because scaling to an empty size yields a null pixmap.
    if (!pixmap.isNull())
        d->pixmapCache.insert(key, pixmap);
    return pixmap;
}

// Expects the full cache key: for a scaled copy that is the name with its "#SIZE#" part, not the
// name alone.
bool Duravo::isPixmapCached(const QString &key)
{
    return d->pixmapCache.contains(key);
}

// An entry stored under a plain image name is what createPixmap returns for that name from then
// on, without reading a file. An existing entry is replaced; a null pixmap is ignored and leaves
// the old entry in place.
void Duravo::addPixmapToCache(const QString &key, const QPixmap &pixmap)
{
    if (!pixmap.isNull())
        d->pixmapCache.insert(key, pixmap);
}

// Drops this one key only. Scaled copies of the same image have keys of their own and stay cached.
void Duravo::removePixmapFromCache(const QString &key)
{
    d->pixmapCache.remove(key);
}

QIcon Duravo::createIcon(const QString &name, const QString &baseDir)
{
    const QPixmap pixmap = createPixmap(name, baseDir);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// ---------------------------------------------------------------------------------------------
// Generated icons

QIcon Duravo::createFunctionKeyIcon(const QString &keyName, const QFont &font)
{
    QString label = keyName;
    if (keyName.startsWith(QLatin1String("Shift"))) {
        // Shifted function keys are the host's F13 to F24.
        static const QRegularExpression shifted(QStringLiteral("\\AShift\\+F([1-9]|1[0-2])\\z"));
        // The anchors matter: without the end anchor "Shift+F13" would match as far as "Shift+F1"
        // and be labelled F13. "Shift+F3" gives 3 + 12, so the label is "F15".
        const QRegularExpressionMatch match = shifted.match(keyName);
        if (match.hasMatch())
            label = QStringLiteral("F%1").arg(match.captured(1).toInt() + 12);
    } else if (keyName.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0
               || keyName.compare(QLatin1String("Return"), Qt::CaseInsensitive) == 0) {
        label = QString(kReturnArrow);
    }

    // The pixmap shares its data with the cached template until it is painted on. Painting
    // detaches it, so the cached key cap stays blank for the next icon.
    QPixmap pixmap = createPixmap(keyTemplate(), QString());
    // Only labels of up to three characters, such as "F15", are painted; for longer names the icon
    // is the bare key cap.
    if (label.size() <= 3) {
        QFont f(font);
        f.setWeight(QFont::Bold);
        paintTextOnPixmap(pixmap, label, f, Qt::black, QRectF(19, 15, 85, 55), Qt::AlignCenter, true);
    }
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Works like createFunctionKeyIcon on the option template, but paints texts of at most two
// characters. The font comes by value, so making it bold does not reach the caller.
QIcon Duravo::createOptionButtonIcon(const QString &text, QFont font)
{
    QPixmap pixmap = createPixmap(optionTemplate(), QString());
    if (text.size() <= 2) {
        font.setWeight(QFont::Bold);
        paintTextOnPixmap(pixmap, text, font, Qt::white, QRectF(7, 7, 31, 31), Qt::AlignCenter, true);
    }
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// The base is copied first, so the caller's pixmap stays unchanged, and the opacity affects only
// the overlay. A null base gives a null result.
QPixmap Duravo::createOverlayPixmap(const QPixmap &base, QPixmap overlay, int x, int y, double opacity)
{
    QPixmap result = base.copy();
    if (result.isNull())
        return result;
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(x, y, overlay);
    return result;
}

void Duravo::paintTextOnPixmap(QPixmap &pixmap, const QString &text, QFont &font, const QColor &color, QRectF rect,
                               int flags, bool fit)
{
    // A missing template stays a null pixmap; there is nothing to paint on.
    if (pixmap.isNull())
        return;
    // A rectangle with neither width nor height stands for the whole pixmap.
    if (rect.width() == 0 && rect.height() == 0)
        rect = QRectF(pixmap.rect());
    // Fitting changes the size of this copy; the caller's font keeps its own although it is passed
    // by reference.
    QFont f(font);
    if (fit)
        changeFontPointSizeForRect(text, rect, f);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

// ---------------------------------------------------------------------------------------------
// Text fitting

void Duravo::changeFontPointSizeForRect(const QString &text, const QRectF &rect, QFont &font)
{
    // Without text or a point size there is nothing to scale by.
    if (text.isEmpty() || font.pointSizeF() <= 0)
        return;
    const QRect br = QFontMetrics(font).boundingRect(rect.toRect(), Qt::TextWordWrap | Qt::TextDontClip, text);
    if (br.width() <= 0 || br.height() <= 0)
        return;
    const float fx = float(rect.width()) / float(br.width());
    const float fy = float(rect.height()) / float(br.height());
    // The tighter direction decides, and the font may grow as well as shrink. Text measured at 40
    // by 16 in a rectangle of 85 by 55 gives 2.125 and 3.4375, so a 10 point font becomes 21.25
    // points.
    const float factor = qMin(fx, fy);
    if (factor <= 0)
        return;
    font.setPointSizeF(font.pointSizeF() * factor);
}

int Duravo::getMaxFontPointSize(const QString &text, QFont font, int height, int width, int flags,
                                QRect *boundingRect)
{
    // No text fits a box above this size; it also ends the count for texts that are never
    // measured as larger (an empty text).
    constexpr int largest = 1000;
    const QRect r(0, 0, width, height);
    int size = qMax(font.pixelSize(), 0);
    int result = size;
    QRect last;
    do {
        // Result and rectangle are taken over before the next size is tried, so they belong to the
        // last size that fitted. If 12 fits and 13 does not, the loop ends with 12 and its
        // rectangle. If the first size tried fails, the start value and a null rectangle remain.
        result = size;
        if (boundingRect)
            *boundingRect = last;
        ++size;
        font.setPointSize(size);
        last = QFontMetrics(font).boundingRect(r, flags, text);
    } while (r.contains(last) && size < largest);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Raster

QSizeF Duravo::calculateRasterSize(const QFont &font, bool wide)
{
    const QFontMetricsF metrics(font);
    // The wide raster takes its cell width from "W", the normal one from "n". The height adds one
    // pixel and then a quarter: a font height of 15 gives (15 + 1) * 1.25 = 20.
    const qreal width = metrics.horizontalAdvance(wide ? QLatin1Char('W') : QLatin1Char('n'));
    const qreal height = (metrics.height() + 1.0) * 1.25;
    return QSizeF(width, height);
}

double Duravo::toHalfStepRasterSize(double position, double rasterSize)
{
    // A widget without a raster (no "mRasterSize") lies at the first cell.
    if (!(rasterSize > 0))
        return 1.0;
    // Adding a quarter cell before cutting off rounds to the nearest half cell, and cells count
    // from 1. With a raster of 20, position 34 gives 39 / 10, cut to 3, hence 2.5; position 35
    // gives 4, hence 3.0. Positions left of the first cell are raised to 1.0.
    const double n = std::trunc((position + rasterSize / 4) / (rasterSize / 2));
    const double result = n * 0.5 + 1.0;
    return result < 1.0 ? 1.0 : result;
}

// Positions are measured from inside the widget's margins: with a left margin of 4 and a raster
// width of 20, x = 38 counts as 34 and gives 2.5. Without a widget both coordinates are 1.0.
QPointF Duravo::toHalfStepRasterSize(QPointF position, QWidget *widget)
{
    if (!widget)
        return QPointF(toHalfStepRasterSize(position.x(), 0), toHalfStepRasterSize(position.y(), 0));
    const QMargins margins = widget->contentsMargins();
    const QSizeF raster = widget->property("mRasterSize").toSizeF();
    return QPointF(toHalfStepRasterSize(position.x() - margins.left(), raster.width()),
                   toHalfStepRasterSize(position.y() - margins.top(), raster.height()));
}

int Duravo::convertPixelDimensions(const int &pixels)
{
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// Widgets

void Duravo::setCSSAttribute(QWidget *widget, QString attribute, QString value, QString defaultValue)
{
    if (!widget)
        return;
    QString sheet = widget->styleSheet();
    // The exact spacing is what finds the rule again on a later call, so block and end must stay
    // as they are written into the sheet. The attribute has to bring its own colon: "color:" with
    // "red" on a QLabel gives " QLabel{ color: red; } ".
    const QString block =
        QStringLiteral(" %1{ %2 ").arg(QString::fromLatin1(widget->metaObject()->className()), attribute);
    const QString end = QStringLiteral("; } ");
    // A default value needs no rule, so it is treated like an empty one and an existing rule is
    // removed.
    if (value == defaultValue)
        value.clear();

    const int i = sheet.indexOf(block);
    const int j = i < 0 ? -1 : sheet.indexOf(end, i + block.size());
    if (i >= 0 && j >= 0) {
        if (value.isEmpty())
            sheet.remove(i, j + end.size() - i);
        else
            sheet.replace(i + block.size(), j - i - block.size(), value);
    } else if (!value.isEmpty()) {
        sheet += block + value + end;
    }
    widget->setStyleSheet(sheet);
}

// Walks up from the parent and switches every enclosing tab widget to the page that holds the
// widget, the innermost first, so nested tabs open as well.
void Duravo::ensureWidgetBecomesVisible(QWidget *widget)
{
    if (!widget)
        return;
    // Below a tab widget the chain reads: ..., the tab page, the tab widget's page stack.
    QList<QWidget *> below;
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->inherits("QTabWidget") && below.size() >= 2)
            static_cast<QTabWidget *>(ancestor)->setCurrentWidget(below.at(below.size() - 2));
        below.append(ancestor);
    }
}

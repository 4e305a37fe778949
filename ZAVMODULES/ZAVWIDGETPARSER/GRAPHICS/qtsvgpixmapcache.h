#pragma once
// One SVG picture with a pixmap of it that is rendered again only when the drawn size changes:
// repaints at an unchanged size reuse the pixmap.

#include "zavwidgetparser_export.h"

#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSize>

#include <memory>

class QPainter;
class QSvgRenderer;
class QtSvgPixmapCachePrivate;

class ZAVWIDGETPARSER_EXPORT QtSvgPixmapCache : public QObject
{
    Q_OBJECT

public:
    explicit QtSvgPixmapCache(QObject *parent = nullptr);
    explicit QtSvgPixmapCache(const QString &fileName);
    ~QtSvgPixmapCache() override;

    // Load the picture and drop the cached pixmap; data that is no valid SVG leaves no picture.
    bool load(const QString &fileName);
    bool load(const QByteArray &data);
    bool isValid() const;
    // The picture's own size.
    QSize defaultSize() const;
    // A new pixmap of size (rounded to whole pixels), transparent, with the whole picture in it.
    void render(const QSizeF &size);
    // Draws the picture with its top-left corner at rect's; renders first when the cached pixmap
    // is missing or of another size. Without a valid picture nothing is drawn.
    void draw(QPainter *painter, const QRectF &rect);
    // The cached pixmap; null until the first draw.
    QPixmap pixmap() const;
    QSvgRenderer *renderer() const;

private:
    const std::unique_ptr<QtSvgPixmapCachePrivate> d;
};

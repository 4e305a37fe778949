/*
 * Builds a strip with a picture beside rich text and fills it on demand. It starts hidden,
 * slotShow() sets the content and makes it visible, and slotHide() hides it again while the
 * content stays.
 */
#include "mapinfobar.h"

#include <QHBoxLayout>
#include <QLabel>

class MapInfoBarPrivate
{
public:
    QLabel *text = nullptr;
    QLabel *icon = nullptr;
    QHBoxLayout *layout = nullptr;
};

MapInfoBar::MapInfoBar(QWidget *parent) : QWidget(parent), d(new MapInfoBarPrivate)
{
    d->text = new QLabel(this);
    d->text->setObjectName(QStringLiteral("infoText"));
    d->text->setWordWrap(true);
    d->text->setStyleSheet(QStringLiteral("background-color: transparent;"));
    d->text->setMinimumSize(0, 40);
    d->text->setTextFormat(Qt::RichText);
    d->icon = new QLabel(this);
    d->icon->setObjectName(QStringLiteral("infoIcon"));
    d->icon->setMinimumSize(32, 32);
    d->icon->setMaximumSize(32, 32);
    d->icon->setStyleSheet(QStringLiteral("background-color: transparent;"));
    d->layout = new QHBoxLayout(this);
    d->layout->setSpacing(2);
    d->layout->setContentsMargins(2, 2, 2, 2);
    d->layout->addWidget(d->icon);
    d->layout->addWidget(d->text);
    // Hidden explicitly, so that showing the parent does not bring up an empty strip.
    hide();
}

MapInfoBar::~MapInfoBar() = default;

QLabel *MapInfoBar::textLabel() const
{
    return d->text;
}

QLabel *MapInfoBar::iconLabel() const
{
    return d->icon;
}

void MapInfoBar::slotShow(const QString &text, const QPixmap &pixmap)
{
    // The text comes from the host: escaped, it can neither become markup nor load pictures.
    QStringList parts = text.split(QLatin1Char('|'));
    for (QString &part : parts)
        part = part.toHtmlEscaped();
    // Comes after the escaping, which would otherwise turn the bold tags into visible text.
    parts.first() = QStringLiteral("<b>") + parts.first() + QStringLiteral("</b>");
    d->text->setText(parts.join(QStringLiteral("<br>")));
    d->icon->setPixmap(pixmap);
    show();
}

void MapInfoBar::slotShow(const QString &text)
{
    // The null picture clears the one shown before; the label keeps its fixed 32 by 32 space.
    slotShow(text, QPixmap());
}

void MapInfoBar::slotHide()
{
    hide();
}

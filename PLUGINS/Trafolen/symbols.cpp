/*
 * Paints a fixed-size legend dialog: one loop draws a table of circles, a second one a table of
 * lines, each with its label beside it, and the only button hides the window. All positions are
 * absolute pixels that fit the size set in the constructor.
 */
#include "symbols.h"

#include "tlscolors.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>

Symbols::Symbols(QWidget *parent)
    : QDialog(parent, Qt::WindowFlags())
{
    setObjectName(QStringLiteral("Symbols"));
    setWindowTitle(tr("PGM4041"));
    // Minimum and maximum are equal because the painted coordinates do not scale with the window.
    setMinimumSize(240, 300);
    setMaximumSize(240, 300);
    setModal(false);
    auto *button = new QPushButton(tr("PGM2773"), this);
    button->setObjectName(QStringLiteral("pushButton"));
    // Hidden, not deleted: the same dialog can be shown again.
    connect(button, &QPushButton::clicked, this, &QWidget::hide);
    auto *layout = new QVBoxLayout;
    layout->addWidget(button, 0, Qt::AlignBottom);
    setLayout(layout);
}

void Symbols::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Labels are translated while painting, so they follow a language change at the next paint.
    const struct {
        QColor fill;
        QColor outline;
        int top;
        const char *text;
    } circles[] = {{colorBlue, Qt::white, 10, "PGM2756"},
                   {colorBlue, Qt::red, 40, "PGM2769"},
                   {Qt::red, Qt::white, 70, "PGM2846"},
                   {colorGreen, Qt::white, 100, "PGM2792"}};
    for (const auto &circle : circles) {
        painter.setBrush(QBrush(circle.fill, Qt::SolidPattern));
        // Width 0 is a cosmetic pen, one pixel wide.
        painter.setPen(QPen(circle.outline, 0));
        // Both corner points belong to the rectangle: top 10 gives x 25 to 40 and y 10 to 25, 16
        // pixels each way, with the text's baseline at 23.
        painter.drawEllipse(QRect(QPoint(25, circle.top), QPoint(40, circle.top + 15)));
        painter.setPen(QPen(Qt::black));
        painter.drawText(QPoint(50, circle.top + 13), tr(circle.text));
    }
    painter.setBrush(Qt::NoBrush);
    const struct {
        QColor colour;
        int y;
        int textY;
        QString text;
    } lines[] = {{colorRed, 138, 141, tr("PGM2757")},
                 {colorOrange, 167, 170, QStringLiteral(" ->    ") + tr("PGM0728")},
                 {colorDarkGreen, 197, 201, QStringLiteral("<->    ") + tr("PGM0728")},
                 {Qt::red, 227, 231, tr("PGM2847")}};
    for (const auto &line : lines) {
        painter.setPen(QPen(line.colour, 0));
        painter.drawLine(QPoint(22, line.y), QPoint(40, line.y));
        painter.setPen(QPen(Qt::black));
        painter.drawText(QPoint(50, line.textY), line.text);
    }
}

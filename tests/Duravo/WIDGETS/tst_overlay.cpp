// The positioning overlay: where the frame and the position label go, in raster units of the
// container.

#include "overlay.h"

#include <QLabel>
#include <QtTest>

class tst_Overlay : public QObject
{
    Q_OBJECT

private slots:
    void positionInRasterUnits_data();
    void positionInRasterUnits();
    void labelOnlyOnCharacterRaster();
    void referenceWithoutRasterCollapsesTheLabel();
    void widthLimitsKeepRoomForTheLabel();
    void plainMovesWithoutLabel();
    void letsMouseEventsThrough();
};

void tst_Overlay::positionInRasterUnits_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");

    // 14 / 10 is 1.4 cells, shown in half steps as 1.5, and counting starts at 1: 2.5.
    QTest::newRow("a point inside the third half cell") << QPoint(14, 0) << "Position:  2.5 / 1.0 (x/y)";
    QTest::newRow("a point before the container counts as the first cell") << QPoint(-30, -30)
                                                                            << "Position:  1.0 / 1.0 (x/y)";
    // 20 / 10 and 40 / 20 are both 2, plus 1 gives 3.0.
    QTest::newRow("whole cells") << QPoint(20, 40) << "Position:  3.0 / 3.0 (x/y)";
}

void tst_Overlay::positionInRasterUnits()
{
    QFETCH(QPoint, position);
    QFETCH(QString, text);

    QWidget container;
    // The overlay reads the raster from dynamic properties of the reference widget, so a plain
    // QWidget will do as container.
    container.setProperty("pGridTypes", 1);
    container.setProperty("mRasterSize", QSizeF(10, 20));
    // Margins that differ from each other and from 0 reveal a mixed-up or forgotten offset: the
    // point (14, 0) puts the frame at x = 17 and y = 4, less the label height.
    container.setContentsMargins(3, 4, 0, 0);
    Overlay overlay(&container);
    overlay.setPositionVisible(true);
    overlay.moveTo(position, &container);
    QCOMPARE(overlay.getPositionText(), text);
    QVERIFY(overlay.getLabelHeight() > 0);
    // The frame starts at the position inside the contents; the label sits above it.
    QCOMPARE(overlay.pos(), QPoint(position.x() + 3, position.y() + 4 - overlay.getLabelHeight()));
}

// Same raster and point as the 2.5 row above, but grid type 2 instead of 1. The label stays away
// although it was asked for.
void tst_Overlay::labelOnlyOnCharacterRaster()
{
    QWidget container;
    container.setProperty("pGridTypes", 2);
    container.setProperty("mRasterSize", QSizeF(10, 20));
    Overlay overlay(&container);
    overlay.setPositionVisible(true);
    overlay.moveTo(QPoint(14, 0), &container);
    // Showing the overlay must not bring the label back either.
    overlay.show();
    QVERIFY(!overlay.isPositionVisible());
    QVERIFY(overlay.getPositionText().isEmpty());
    QCOMPARE(overlay.getLabelHeight(), 0);
}

// Without mRasterSize there is nothing to count in. The label stays switched on but has no text
// and no height, so the frame sits exactly at the given point.
void tst_Overlay::referenceWithoutRasterCollapsesTheLabel()
{
    QWidget container;
    container.setProperty("pGridTypes", 1);
    Overlay overlay(&container);
    overlay.setPositionVisible(true);
    overlay.moveTo(QPoint(5, 6), &container);
    QVERIFY(overlay.isPositionVisible());
    QVERIFY(overlay.getPositionText().isEmpty());
    QCOMPARE(overlay.getLabelHeight(), 0);
    QCOMPARE(overlay.pos(), QPoint(5, 6));
    // Without a reference nothing moves.
    overlay.moveTo(QPoint(50, 60), nullptr);
    QCOMPARE(overlay.pos(), QPoint(5, 6));
}

void tst_Overlay::widthLimitsKeepRoomForTheLabel()
{
    QWidget container;
    container.setProperty("pGridTypes", 1);
    container.setProperty("mRasterSize", QSizeF(10, 20));
    Overlay overlay(&container);
    overlay.setPositionVisible(true);
    // Moving fills the label, so its width is read only afterwards.
    overlay.moveTo(QPoint(14, 0), &container);
    const QLabel *label = overlay.findChild<QLabel *>();
    QVERIFY(label);
    const int labelWidth = label->width();
    // Makes sure that the label, not the 10 asked for below, decides the minimum width.
    QVERIFY(labelWidth > 40);

    overlay.setMinimumWidth(10);
    // The overlay grows to label width plus 30, while the frame keeps the 10 it was given.
    QCOMPARE(overlay.minimumWidth(), labelWidth + 30);
    QCOMPARE(overlay.getFrameWidth(), 10);
    overlay.setMinimumHeight(50);
    // The limit is meant for the frame, so the label height is added on top.
    QCOMPARE(overlay.minimumHeight(), 50 + overlay.getLabelHeight());
}

void tst_Overlay::plainMovesWithoutLabel()
{
    QWidget container;
    Overlay overlay(&container);
    QCOMPARE(overlay.getLabelHeight(), 0);
    overlay.moveTo(7, 8);
    QCOMPARE(overlay.pos(), QPoint(7, 8));
    // Unlike QWidget::move this is relative: (7, 8) plus (3, -2) gives (10, 6).
    overlay.move(QPoint(3, -2));
    QCOMPARE(overlay.pos(), QPoint(10, 6));
    overlay.setMaximumHeight(40);
    QCOMPARE(overlay.maximumHeight(), 40);
    overlay.setMaximumWidth(25);
    QCOMPARE(overlay.maximumWidth(), 25);
    // With no label to make room for, overlay and frame share the same width.
    QCOMPARE(overlay.getFrameWidth(), 25);
}

void tst_Overlay::letsMouseEventsThrough()
{
    Overlay overlay;
    QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
    overlay.resize(60, 40);
    overlay.setMinimumWidth(30);
    // Painting draws the frame without touching anything else.
    const QImage image = overlay.grab().toImage();
    // At x = 1 and half the height of 40 the pixel lies at the left edge, where the frame runs.
    QCOMPARE(image.pixelColor(1, 20).red(), 255);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_Overlay)
#include "tst_overlay.moc"

// Pixmap cache, generated icons, text fitting, the character raster and the widget helpers.

#include "duravo.h"

#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// ARGB32 keeps the fill as plain, non-premultiplied values, so an opaque colour can be read back
// exactly.
QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Renders the icon at its first available size, so nothing is scaled before the comparison. An
// icon without sizes gives a null image. The conversion matters because QImage's equality also
// compares the format, and a pixmap's image may come back premultiplied.
QImage iconImage(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Bounding box of the pixels where two images of one size differ.
QRect changedArea(const QImage &a, const QImage &b)
{
    // Starts as a null rectangle: uniting that with one pixel gives just the pixel, and equal
    // images return an empty area. Differences at (3,4) and (6,5) give x 3, y 4, 4 wide and 2
    // high. The loops run over the size of a, so b must not be smaller.
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. They work on the object from
// GetDuravo(), whose cache outlives a single test, so a test that caches a plain name removes it
// again before it ends.
class TestDuravoPixmaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cacheKeyIsTheNameAlone();
    void missingImagesAreNotCached();
    void scaledImagesAreCachedPerSize();
    void cacheCanBeEditedByCallers();

    void functionKeyIcons();
    void optionButtonIcons();
    void overlay();
    void paintTextUsesTheRectangle();

    void fontFitting();
    void maxFontPointSize();
    void halfStepRaster_data();
    void halfStepRaster();
    void halfStepRasterOfAWidget();

    void styleSheetBlocks();
    void tabPagesAreBroughtToFront();

private:
    // Both folders hold an IMAGES/pic.png of the same size but another colour, so the colour tells
    // which folder was read. QTemporaryDir deletes them together with the test object.
    QTemporaryDir mDirA;
    QTemporaryDir mDirB;
    // The unpainted templates. Generated icons are compared with them to find what was painted, or
    // to show that nothing was.
    QImage mBlankKey;
    QImage mBlankOption;
};

void TestDuravoPixmaps::initTestCase()
{
    QVERIFY(mDirA.isValid() && mDirB.isValid());
    // QImage::save() creates no folders, so IMAGES has to exist first. The tests later pass only
    // the parent folder, and createPixmap() looks below its IMAGES.
    QVERIFY(QDir().mkpath(mDirA.filePath("IMAGES")) && QDir().mkpath(mDirB.filePath("IMAGES")));
    // Twice as high as wide on purpose: the scaling test can then see whether the proportions are
    // kept.
    QVERIFY(solid(32, 64, Qt::red).save(mDirA.filePath("IMAGES/pic.png")));
    QVERIFY(solid(32, 64, Qt::blue).save(mDirB.filePath("IMAGES/pic.png")));
    // Through a QPixmap like the icons they are compared with: the rounding of the premultiplied
    // round trip differs from one CPU to the next.
    mBlankKey = QPixmap(":/IMAGES/key_empty.png").toImage().convertToFormat(QImage::Format_ARGB32);
    mBlankOption = QPixmap(":/IMAGES/ZAVPushButton_Vorlage.png").toImage().convertToFormat(QImage::Format_ARGB32);
    // With a null template an empty icon would compare equal to it, and the checks for a blank cap
    // would pass without a cap.
    QVERIFY(!mBlankKey.isNull() && !mBlankOption.isNull());
}

void TestDuravoPixmaps::cacheKeyIsTheNameAlone()
{
    Duravo *duravo = GetDuravo();
    const QPixmap first = duravo->createPixmap("pic.png", mDirA.path());
    QCOMPARE(first.size(), QSize(32, 64));
    QVERIFY(duravo->isPixmapCached("pic.png"));
    // Another folder, same name: the cache answers with the first image.
    const QPixmap second = duravo->createPixmap("pic.png", mDirB.path());
    QCOMPARE(second.toImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(duravo->createIcon("pic.png", mDirB.path()).availableSizes().value(0), QSize(32, 64));

    // Once the entry is gone the next call has to read a file again, this time the blue one.
    duravo->removePixmapFromCache("pic.png");
    QCOMPARE(duravo->createPixmap("pic.png", mDirB.path()).toImage().pixelColor(0, 0), QColor(Qt::blue));
    // Leaves no plain "pic.png" behind; scaledImagesAreCachedPerSize() expects that name not to be
    // cached.
    duravo->removePixmapFromCache("pic.png");
}

void TestDuravoPixmaps::missingImagesAreNotCached()
{
    Duravo *duravo = GetDuravo();
    QVERIFY(duravo->createPixmap("missing.png", mDirA.path()).isNull());
    // Asked twice, because a null entry left by the first failure would only be met by the second
    // call.
    QVERIFY(duravo->createPixmap("missing.png", mDirA.path()).isNull());
    QVERIFY(!duravo->isPixmapCached("missing.png"));
    QVERIFY(duravo->createIcon("missing.png", mDirA.path()).isNull());

    // An image that appears later is found: nothing was remembered.
    QVERIFY(solid(4, 4, Qt::green).save(mDirA.filePath("IMAGES/missing.png")));
    QVERIFY(!duravo->createPixmap("missing.png", mDirA.path()).isNull());
    duravo->removePixmapFromCache("missing.png");
}

void TestDuravoPixmaps::scaledImagesAreCachedPerSize()
{
    Duravo *duravo = GetDuravo();
    // The picture is fitted into the box with its proportions kept: 32x64 into 16x16 allows
    // factors 0.5 and 0.25, the smaller one wins, and the result is 8x16.
    const QPixmap scaled = duravo->createPixmap("pic.png", QSize(16, 16), mDirA.path());
    QCOMPARE(scaled.size(), QSize(8, 16));
    // The key carries the requested size, 16 and 16, and not the 8x16 that came out. Otherwise a
    // repeated request could not find its entry.
    QVERIFY(duravo->isPixmapCached("pic.png#SIZE#16#SEP#16"));
    // The unscaled original is not stored as a by-product under its plain name.
    QVERIFY(!duravo->isPixmapCached("pic.png"));
    // Here the height limits: 64/32 is 2 and 8/64 is 0.125, so 32x64 becomes 4x8.
    QCOMPARE(duravo->createPixmap("pic.png", QSize(64, 8), mDirA.path()).size(), QSize(4, 8));
    QVERIFY(duravo->createPixmap("missing2.png", QSize(16, 16), mDirA.path()).isNull());
    QVERIFY(!duravo->isPixmapCached("missing2.png#SIZE#16#SEP#16"));
}

void TestDuravoPixmaps::cacheCanBeEditedByCallers()
{
    Duravo *duravo = GetDuravo();
    duravo->addPixmapToCache("own", QPixmap());
    // Adding a null pixmap is ignored, which keeps the rule that a cached name has an image.
    QVERIFY(!duravo->isPixmapCached("own"));
    duravo->addPixmapToCache("own", QPixmap::fromImage(solid(2, 2, Qt::red)));
    duravo->addPixmapToCache("own", QPixmap::fromImage(solid(3, 3, Qt::red)));
    // The size tells the two images apart: the second one added under a name replaces the first.
    QCOMPARE(duravo->createPixmap("own", QString()).size(), QSize(3, 3));
    duravo->removePixmapFromCache("own");
    QVERIFY(!duravo->isPixmapCached("own"));
    // Removing a name that is no longer there must do no harm.
    duravo->removePixmapFromCache("own");
}

void TestDuravoPixmaps::functionKeyIcons()
{
    Duravo *duravo = GetDuravo();
    const QFont font;
    const QImage f1 = iconImage(duravo->createFunctionKeyIcon("F1", font));
    QCOMPARE(f1.size(), mBlankKey.size());

    // The name is painted, inside the key face only.
    const QRect painted = changedArea(f1, mBlankKey);
    QVERIFY(!painted.isEmpty());
    // QRect counts its edges in, so the key face spans x 17 to 105 and y 13 to 71. The message
    // prints the real area because fonts differ between machines.
    QVERIFY2(QRect(17, 13, 89, 59).contains(painted), qPrintable(QStringLiteral("painted at %1,%2 %3x%4")
                                                                     .arg(painted.x())
                                                                     .arg(painted.y())
                                                                     .arg(painted.width())
                                                                     .arg(painted.height())));
    // Painting the same thing for both names would satisfy the checks above, so two names must
    // also look different.
    QVERIFY(f1 != iconImage(duravo->createFunctionKeyIcon("F2", font)));

    // Shifted keys are the host's F13 to F24.
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("Shift+F5", font)),
             iconImage(duravo->createFunctionKeyIcon("F17", font)));
    // Shift adds twelve: 5 + 12 = 17 above and 12 + 12 = 24 here, the last key that is translated.
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("Shift+F12", font)),
             iconImage(duravo->createFunctionKeyIcon("F24", font)));
    // Other names are kept; longer than three characters they leave the cap blank.
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("shift+f5", font)), mBlankKey);
    // 13 + 12 would be 25, beyond F24, so the name is not translated and its nine characters are
    // too long to paint.
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("Shift+F13", font)), mBlankKey);
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("PageDown", font)), mBlankKey);

    // Enter and Return show the return arrow.
    const QImage enter = iconImage(duravo->createFunctionKeyIcon("Enter", font));
    // Comes before the comparisons below, which would also hold if the three names all left the
    // cap blank. "Enter" has five characters, so it must be recognised before the length limit
    // applies.
    QVERIFY(enter != mBlankKey);
    // Case does not matter for this name, unlike for the Shift prefix above.
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon("return", font)), enter);
    QCOMPARE(iconImage(duravo->createFunctionKeyIcon(QString(QChar(0x21B5)), font)), enter);

    // The template comes from the cache and is never painted on.
    QVERIFY(duravo->isPixmapCached("key_empty.png"));
    // Read back after the many icons above: a name painted into the cached template would show up
    // here and on later keys.
    QCOMPARE(duravo->createPixmap("key_empty.png", QString()).toImage().convertToFormat(QImage::Format_ARGB32),
             mBlankKey);
}

void TestDuravoPixmaps::optionButtonIcons()
{
    Duravo *duravo = GetDuravo();
    const QImage ab = iconImage(duravo->createOptionButtonIcon("AB", QFont()));
    const QRect painted = changedArea(ab, mBlankOption);
    QVERIFY(!painted.isEmpty());
    // The allowed area runs from 5 to 39 in both directions.
    QVERIFY(QRect(5, 5, 35, 35).contains(painted));
    // The limit is two characters here, one less than on the function keys; a longer text leaves
    // the button blank.
    QCOMPARE(iconImage(duravo->createOptionButtonIcon("ABC", QFont())), mBlankOption);
    QCOMPARE(duravo->createPixmap("ZAVPushButton_Vorlage.png", QString()).toImage().convertToFormat(QImage::Format_ARGB32),
             mBlankOption);
}

void TestDuravoPixmaps::overlay()
{
    const QPixmap base = QPixmap::fromImage(solid(10, 10, Qt::red));
    const QPixmap top = QPixmap::fromImage(solid(4, 4, Qt::blue));
    // A 4x4 top placed at (2,3) covers x 2 to 5 and y 3 to 6. The checks take its first and last
    // pixel and a neighbour outside each.
    const QImage full = GetDuravo()->createOverlayPixmap(base, top, 2, 3, 1.0).toImage();
    QCOMPARE(full.pixelColor(2, 3), QColor(Qt::blue));
    QCOMPARE(full.pixelColor(5, 6), QColor(Qt::blue));
    QCOMPARE(full.pixelColor(1, 3), QColor(Qt::red));
    QCOMPARE(full.pixelColor(6, 7), QColor(Qt::red));
    // (3,4) lies under the overlay, so red here shows that the result is a new pixmap and the base
    // stays as it was.
    QCOMPARE(base.toImage().pixelColor(3, 4), QColor(Qt::red));

    const QColor half = GetDuravo()->createOverlayPixmap(base, top, 0, 0, 0.5).toImage().pixelColor(1, 1);
    // Blue at half opacity over red gives roughly 127 of each; the bound of 100 leaves room for
    // rounding.
    QVERIFY(half.red() > 100 && half.blue() > 100);
    QCOMPARE(GetDuravo()->createOverlayPixmap(base, top, 0, 0, 0.0).toImage().pixelColor(1, 1), QColor(Qt::red));
}

void TestDuravoPixmaps::paintTextUsesTheRectangle()
{
    Duravo *duravo = GetDuravo();
    // Sent through a QPixmap once, so that the reference has gone through the same conversions as
    // the painted copies.
    const QImage white = QPixmap::fromImage(solid(200, 100, Qt::white)).toImage().convertToFormat(QImage::Format_ARGB32);
    QFont font;
    font.setPointSize(6);
    const QFont before = font;

    QPixmap whole = QPixmap::fromImage(white);
    // An empty rectangle stands for the whole pixmap, and the last argument asks for the font to
    // be fitted to it.
    duravo->paintTextOnPixmap(whole, "W", font, Qt::black, QRectF(), Qt::AlignCenter, true);
    const QRect fitted = changedArea(whole.toImage().convertToFormat(QImage::Format_ARGB32), white);
    // The fitting must not reach the caller's font, which is still needed at its small size
    // further down.
    QCOMPARE(font, before);
    // Fitted to the whole pixmap, one letter fills most of its height.
    QVERIFY2(fitted.height() > 50, qPrintable(QString::number(fitted.height())));
    // The middle of a width of 200 is 100; twenty pixels either way allow for the uneven margins
    // of a glyph.
    QVERIFY(fitted.center().x() > 80 && fitted.center().x() < 120);

    QPixmap corner = QPixmap::fromImage(white);
    // Without fitting the font keeps its 6 points, small enough for the 30x20 corner.
    duravo->paintTextOnPixmap(corner, "W", font, Qt::black, QRectF(0, 0, 30, 20), Qt::AlignLeft | Qt::AlignTop,
                              false);
    const QRect small = changedArea(corner.toImage().convertToFormat(QImage::Format_ARGB32), white);
    QVERIFY(!small.isEmpty());
    QVERIFY(QRect(0, 0, 30, 20).contains(small));

    QPixmap null;
    // A null pixmap cannot be painted on; the call has to return and leave it null.
    duravo->paintTextOnPixmap(null, "W", font, Qt::black, QRectF(), Qt::AlignCenter, true);
    QVERIFY(null.isNull());
}

void TestDuravoPixmaps::fontFitting()
{
    Duravo *duravo = GetDuravo();
    const QRectF rect(0, 0, 300, 60);
    QFont font;
    font.setPointSize(8);
    duravo->changeFontPointSizeForRect("Hello world", rect, font);
    QVERIFY(font.pointSizeF() > 8);
    const QRect br = QFontMetrics(font).boundingRect(rect.toRect(), Qt::TextWordWrap | Qt::TextDontClip, "Hello world");
    // One side is filled, within the rounding of font sizes.
    QVERIFY2(br.width() <= 330 && br.height() <= 66, qPrintable(QStringLiteral("%1x%2").arg(br.width()).arg(br.height())));
    // The line above allows ten per cent more than the rectangle, 330 by 66. This one asks for
    // eighty per cent of one side, 240 or 48. One side is enough, because growing has to stop as
    // soon as either the width or the height is used up.
    QVERIFY(br.width() >= 240 || br.height() >= 48);

    QFont unchanged;
    unchanged.setPointSize(8);
    // An empty text has no extent to derive a scale from, so the font stays as it is.
    duravo->changeFontPointSizeForRect(QString(), rect, unchanged);
    QCOMPARE(unchanged.pointSize(), 8);
    QFont pixels;
    // A font set in pixels has a point size of -1, which cannot be scaled. It must come back with
    // its pixel size and not be switched to points.
    pixels.setPixelSize(12);
    duravo->changeFontPointSizeForRect("x", rect, pixels);
    QCOMPARE(pixels.pixelSize(), 12);
}

void TestDuravoPixmaps::maxFontPointSize()
{
    QFont font;
    font.setPixelSize(8);
    QRect bounding;
    // The height comes before the width: 40 and 200 here are the box of 200 by 40 below.
    const int size = GetDuravo()->getMaxFontPointSize("Hello", font, 40, 200, Qt::AlignLeft | Qt::AlignTop, &bounding);
    QVERIFY(size > 8);

    const QRect box(0, 0, 200, 40);
    QFont at = font;
    at.setPointSize(size);
    const QRect fits = QFontMetrics(at).boundingRect(box, Qt::AlignLeft | Qt::AlignTop, "Hello");
    QVERIFY(box.contains(fits));
    // The rectangle handed back belongs to the returned size, not to the next larger one that was
    // tried and did not fit.
    QCOMPARE(bounding, fits);
    // The result is the largest size only if one point more leaves the box.
    at.setPointSize(size + 1);
    QVERIFY(!box.contains(QFontMetrics(at).boundingRect(box, Qt::AlignLeft | Qt::AlignTop, "Hello")));

    // Nothing fits: the starting size comes back.
    QCOMPARE(GetDuravo()->getMaxFontPointSize("Hello", font, 1, 1, 0, nullptr), 8);
    // A text that never grows does not count for ever.
    QVERIFY(GetDuravo()->getMaxFontPointSize(QString(), font, 40, 200, 0, nullptr) >= 0);
}

// Cells count from 1, and the result is 1 plus position / raster rounded to the nearest half, with
// ties going up. For 12.5 and 10 that is 1.25 cells, rounded to 1.5, so 2.5.
void TestDuravoPixmaps::halfStepRaster_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("raster");
    QTest::addColumn<double>("expected");
    QTest::newRow("the first quarter cell is the first cell") << 2.4 << 10.0 << 1.0;
    QTest::newRow("from a quarter cell on it is the half step") << 2.5 << 10.0 << 1.5;
    QTest::newRow("just below three quarters") << 7.4 << 10.0 << 1.5;
    QTest::newRow("three quarters is the next cell") << 7.5 << 10.0 << 2.0;
    QTest::newRow("one and a quarter cells") << 12.5 << 10.0 << 2.5;
    // The formula alone would give 1 - 2 = -1, so results below the first cell are raised to 1.
    QTest::newRow("negative positions are the first cell") << -20.0 << 10.0 << 1.0;
    // A raster of zero must be caught before the division.
    QTest::newRow("a missing raster gives the first cell") << 50.0 << 0.0 << 1.0;
    QTest::newRow("an invalid raster gives the first cell") << 50.0 << -1.0 << 1.0;
}

void TestDuravoPixmaps::halfStepRaster()
{
    QFETCH(double, position);
    QFETCH(double, raster);
    QFETCH(double, expected);
    QCOMPARE(Duravo::toHalfStepRasterSize(position, raster), expected);
}

void TestDuravoPixmaps::halfStepRasterOfAWidget()
{
    QWidget widget;
    widget.setContentsMargins(5, 3, 0, 0);
    widget.setProperty("mRasterSize", QSizeF(10, 20));
    // The margins are taken off first. Across, (12.5 - 5) / 10 = 0.75 gives 2.0; down, (13 - 3) /
    // 20 = 0.5 gives 1.5.
    QCOMPARE(Duravo::toHalfStepRasterSize(QPointF(12.5, 13), &widget), QPointF(2.0, 1.5));
    // Without the property there is no usable raster, so both directions fall back to the first
    // cell, as with the invalid rasters above.
    QWidget noRaster;
    QCOMPARE(Duravo::toHalfStepRasterSize(QPointF(50, 50), &noRaster), QPointF(1.0, 1.0));

    const QSizeF narrow = GetDuravo()->calculateRasterSize(QFont(), false);
    const QSizeF wide = GetDuravo()->calculateRasterSize(QFont(), true);
    QVERIFY(wide.width() > narrow.width());
    // The wide raster adds one pixel to the font height and then a quarter: a height of 15 gives
    // (15 + 1) * 1.25 = 20.
    QCOMPARE(wide.height(), (QFontMetricsF(QFont()).height() + 1.0) * 1.25);
    QCOMPARE(GetDuravo()->convertPixelDimensions(17), 17);
}

void TestDuravoPixmaps::styleSheetBlocks()
{
    Duravo *duravo = GetDuravo();
    QLabel label;
    // A rule the caller wrote itself. Its selector has an object name, so it is none of the
    // generated "QLabel{" blocks and must survive each change below.
    const QString own = QStringLiteral("QLabel#title{ margin: 1px; }");
    label.setStyleSheet(own);

    // Callers pass the attribute with its colon and blank; the block adds one more blank.
    duravo->setCSSAttribute(&label, "color: ", "red", "none");
    QCOMPARE(label.styleSheet(), own + " QLabel{ color:  red; } ");
    duravo->setCSSAttribute(&label, "color: ", "blue", "none");
    // Setting the attribute again replaces its block; appending would let the style sheet grow
    // with each change.
    QCOMPARE(label.styleSheet(), own + " QLabel{ color:  blue; } ");
    duravo->setCSSAttribute(&label, "background-color: ", "green", "none");
    QCOMPARE(label.styleSheet(), own + " QLabel{ color:  blue; }  QLabel{ background-color:  green; } ");
    // The default value removes the attribute's block and nothing else.
    duravo->setCSSAttribute(&label, "color: ", "none", "none");
    // "color: " is also the end of "background-color: ", so the search has to match from the start
    // of a block, or the wrong one would be hit.
    QCOMPARE(label.styleSheet(), own + " QLabel{ background-color:  green; } ");
    // An empty value removes the block just as the default does.
    duravo->setCSSAttribute(&label, "background-color: ", "", "none");
    QCOMPARE(label.styleSheet(), own);
    // Removing an attribute that has no block leaves the text alone, down to its blanks.
    duravo->setCSSAttribute(&label, "color: ", "", "none");
    QCOMPARE(label.styleSheet(), own);
    duravo->setCSSAttribute(nullptr, "color: ", "red", "none");
}

void TestDuravoPixmaps::tabPagesAreBroughtToFront()
{
    QTabWidget outer;
    auto *outerFirst = new QWidget;
    auto *outerSecond = new QWidget;
    outer.addTab(outerFirst, "1");
    outer.addTab(outerSecond, "2");
    auto *inner = new QTabWidget;
    auto *layout = new QVBoxLayout(outerSecond);
    layout->addWidget(inner);
    auto *innerFirst = new QWidget;
    // A QFrame as page: the search up the parents must also work when a page is a subclass of
    // QWidget.
    auto *innerSecond = new QFrame;
    inner->addTab(innerFirst, "a");
    inner->addTab(innerSecond, "b");
    auto *edit = new QLineEdit(innerSecond);

    // Both tab widgets still show their first page. From the line edit the way up passes the inner
    // page and then the outer one, and each has to be selected in its own tab widget.
    Duravo::ensureWidgetBecomesVisible(edit);
    QCOMPARE(outer.currentWidget(), outerSecond);
    QCOMPARE(inner->currentWidget(), innerSecond);

    // A tab page itself does not select itself, but its enclosing pages are selected.
    outer.setCurrentIndex(0);
    // The inner tab widget still shows its second page from the call above, so a selection of
    // innerFirst would be noticed.
    Duravo::ensureWidgetBecomesVisible(innerFirst);
    QCOMPARE(inner->currentWidget(), innerSecond);
    QCOMPARE(outer.currentWidget(), outerSecond);

    Duravo::ensureWidgetBecomesVisible(nullptr);
}

// Pixmaps and widgets need a QApplication, which this macro creates. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDuravoPixmaps)
#include "tst_duravopixmaps.moc"

// The legend of the network drawing: fixed size, the button hides it, one sample of each colour.
#include "symbols.h"
#include "tlscolors.h"

#include <QPixmap>
#include <QPushButton>
#include <QtTest>

class tst_Symbols : public QObject
{
    Q_OBJECT

private slots:
    void sizeAndButton();
    void samples_data();
    void samples();
};

namespace {

// A colour as it comes back through the same pixmap path as the grabbed window.
QColor throughPixmap(const QColor &colour)
{
    // A pixmap may hold colours with less precision than a QColor, so the expected colour goes
    // through the same conversion; otherwise samples() could fail on a rounded channel although
    // the drawing is right.
    QPixmap pixmap(1, 1);
    pixmap.fill(colour);
    return pixmap.toImage().pixelColor(0, 0);
}

} // namespace

void tst_Symbols::sizeAndButton()
{
    QWidget parent;
    // The dialog is a child of the widget on the stack, which deletes it when the test function
    // ends.
    auto *symbols = new Symbols(&parent);
    QCOMPARE(symbols->minimumSize(), QSize(240, 300));
    QCOMPARE(symbols->maximumSize(), QSize(240, 300));
    QVERIFY(!symbols->isModal());
    QCOMPARE(symbols->windowTitle(), QStringLiteral("PGM4041"));
    symbols->show();
    QCOMPARE(symbols->size(), QSize(240, 300));
    auto *button = symbols->findChild<QPushButton *>();
    QCOMPARE(button->text(), QStringLiteral("PGM2773"));
    button->click();
    // The click hides the dialog without deleting it or detaching it from its parent, so the next
    // check can still use the pointer.
    QVERIFY(symbols->isHidden());
    QCOMPARE(symbols->parentWidget(), &parent);
}

void tst_Symbols::samples_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("waypoint fill") << QPoint(32, 17) << colorBlue;
    QTest::newRow("intersection point outline") << QPoint(25, 47) << QColor(Qt::red);
    QTest::newRow("intersection point fill") << QPoint(32, 47) << colorBlue;
    QTest::newRow("third circle fill") << QPoint(32, 77) << QColor(Qt::red);
    QTest::newRow("graphics point fill") << QPoint(32, 107) << colorGreen;
    QTest::newRow("route line") << QPoint(30, 138) << colorRed;
    QTest::newRow("one direction active") << QPoint(30, 167) << colorOrange;
    QTest::newRow("both directions active") << QPoint(30, 197) << colorDarkGreen;
    QTest::newRow("last line") << QPoint(30, 227) << QColor(Qt::red);
}

void tst_Symbols::samples()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    Symbols symbols;
    symbols.show();
    const QImage image = symbols.grab().toImage();
    // The comparison has no tolerance, so a point in samples_data() has to lie fully inside its
    // fill or line, clear of blended edge pixels; (25, 47) and (32, 47) probe outline and fill of
    // one symbol.
    QCOMPARE(image.pixelColor(at), throughPixmap(colour));
}

QTEST_MAIN(tst_Symbols)
#include "tst_symbols.moc"

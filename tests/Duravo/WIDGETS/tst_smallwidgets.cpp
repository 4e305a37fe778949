/*
 * Checks two small widgets: the search field, by the direction and number of searches that its
 * keys and its button start and by where the button sits, and the wave effect, by the pixels it
 * paints. The search tests listen to startSearch with a signal spy. The wave tests render a white
 * widget off screen and look for red columns, so any red must come from the effect.
 */
#include "searchlineedit.h"
#include "snakelineeffect.h"

#include <QStyle>
#include <QToolButton>
#include <QtTest>
#include "testsupport.h"

namespace {

// Columns of an image that hold a pixel of the given colour.
QList<int> columnsWithColour(const QImage &image, const QColor &colour)
{
    // Filled from left to right, each column once, so first() and last() are the outer edges of
    // the coloured area. Only exact matches count; blended pixels do not.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == colour) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

QImage renderWithWave(int width, int height)
{
    QWidget widget;
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget.setPalette(palette);
    widget.resize(width, height);
    auto *effect = new SnakeLineEffect(&widget);
    // The widget takes ownership of the effect and deletes it.
    widget.setGraphicsEffect(effect);
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void searchDirection_data();
    void searchDirection();
    void buttonStartsExactlyOneSearch();
    void buttonSitsInsideTheRightEdge();
    void waveFollowsTheWidth();
};

void TestSmallWidgets::searchDirection_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("forward");

    QTest::newRow("Return searches forward") << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Return searches backward") << int(Qt::ShiftModifier) << false;
    // Only Shift on its own turns the direction round; any comparison that just tests for the
    // Shift bit would fail this row.
    QTest::newRow("Ctrl+Shift+Return searches forward") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
}

void TestSmallWidgets::searchDirection()
{
    QFETCH(int, modifiers);
    QFETCH(bool, forward);

    SearchLineEdit edit;
    edit.show();
    // The key is sent once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&edit, ZavTest::hangBoundMs()));
    QSignalSpy spy(&edit, &SearchLineEdit::startSearch);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), forward);
}

void TestSmallWidgets::buttonStartsExactlyOneSearch()
{
    SearchLineEdit edit;
    edit.show();
    auto *button = edit.findChild<QToolButton *>();
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
    // A key without modifiers clears the Shift that an earlier test may have left pressed.
    QTest::keyClick(&edit, Qt::Key_A);
    // Created after the key press above, so it records nothing but the button.
    QSignalSpy spy(&edit, &SearchLineEdit::startSearch);

    button->click();
    QCOMPARE(spy.count(), 1);
    // takeFirst also empties the spy, so the count of 1 further down belongs to the second click
    // alone.
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);

    QPixmap other(8, 8);
    other.fill(Qt::green);
    // Changing the icon must not connect the button a second time, which would give two searches
    // for one click.
    edit.setAlternativButtonIcon(QIcon(other));
    button->click();
    QCOMPARE(spy.count(), 1);
}

void TestSmallWidgets::buttonSitsInsideTheRightEdge()
{
    SearchLineEdit edit;
    edit.resize(200, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit, ZavTest::hangBoundMs()));
    auto *button = edit.findChild<QToolButton *>();
    const int frameWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QCOMPARE(button->maximumHeight(), edit.height() - 1 - frameWidth);
    // The button ends 2 pixels plus the frame width before the right edge. The padding checked
    // below keeps the text from running under it.
    QCOMPARE(button->x(), edit.width() - button->width() - frameWidth - 2);
    QCOMPARE(button->y(), frameWidth);
    QVERIFY(edit.styleSheet().contains(QStringLiteral("padding-right: %1px;").arg(button->width())));

    edit.resize(300, 30);
    // Waits for the value, since the button may follow the new width a little later.
    ZAV_TRY_COMPARE(button->x(), edit.width() - button->width() - frameWidth - 2);
}

void TestSmallWidgets::waveFollowsTheWidth()
{
    const QColor red(Qt::red);
    QVERIFY2(columnsWithColour(renderWithWave(11, 30), red).isEmpty(), "a source narrower than 12 gets no wave");

    // Arcs at x = 4, 7 and 10, each 3 pixels wide.
    const QList<int> narrow = columnsWithColour(renderWithWave(20, 30), red);
    QVERIFY(!narrow.isEmpty());
    // The last arc starts at 10 and is 3 wide, so no red may lie beyond 13.
    QVERIFY2(narrow.first() >= 4 && narrow.last() <= 13,
             qPrintable(QStringLiteral("%1..%2").arg(narrow.first()).arg(narrow.last())));

    const QList<int> wide = columnsWithColour(renderWithWave(60, 30), red);
    QVERIFY(!wide.isEmpty());
    // In a width of 60 the wave has to go on almost to the right edge, yet stop short of it.
    QVERIFY2(wide.last() >= 46 && wide.last() <= 55, qPrintable(QString::number(wide.last())));

    // The wave runs along the bottom edge.
    const QImage image = renderWithWave(60, 30);
    // Rows 0 to 22 have to stay free of red, which leaves the wave the lowest 7 of the 30 rows.
    for (int y = 0; y < 30 - 7; ++y) {
        for (int x = 0; x < 60; ++x)
            QVERIFY(image.pixelColor(x, y) != red);
    }
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"

// The information dialog: what it shows by default, the details toggle, the icon rules and the
// full-screen mode.

#include "infodialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QtTest>

// The tests reach the dialog's inner widgets with findChild() by object name, so renaming
// mDetailAction, textBrowser, labelIcon or another widget used here breaks them although the
// dialog still works.
class tst_InfoDialog : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void detailToggle_data();
    void detailToggle();
    void detailsWithoutToggle();
    void iconRules();
    void fullscreen();

private:
    static QPushButton *toggle(InfoDialog &d) { return d.findChild<QPushButton *>(QStringLiteral("mDetailAction")); }
    static QTextBrowser *browser(InfoDialog &d) { return d.findChild<QTextBrowser *>(QStringLiteral("textBrowser")); }
    // The cache key identifies a pixmap's contents: copies that share the data have the same key,
    // a pixmap built anew gets another. That lets the tests compare icons without looking at
    // pixels.
    static qint64 iconKey(InfoDialog &d)
    {
        return d.findChild<QLabel *>(QStringLiteral("labelIcon"))->pixmap(Qt::ReturnByValue).cacheKey();
    }
};

void tst_InfoDialog::defaults()
{
    InfoDialog d(QStringLiteral("Window"), QStringLiteral("Duravo"), nullptr);
    // Shown first, because a child of a hidden window is never visible and the checks for hidden
    // widgets below would then pass without proving anything.
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Window"));
    QVERIFY(!d.windowIcon().isNull());
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!d.findChild<QLabel *>(QStringLiteral("labelIcon"))->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(d.findChild<QLabel *>(QStringLiteral("labelTitle"))->text(), QStringLiteral("Information"));
    auto *message = d.findChild<QLabel *>(QStringLiteral("labelMessage"));
    QVERIFY(Qt::mightBeRichText(message->text()));
    QVERIFY(message->text().contains(QLatin1String("Information")));
    auto *box = d.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(box->button(QDialogButtonBox::Ok));
    QVERIFY(toggle(d) && !toggle(d)->isVisible());
    QVERIFY(!browser(d)->isVisible());

    // The spy has to exist before the click, as it records only signals sent after its creation.
    QSignalSpy accepted(&d, &QDialog::accepted);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
}

void tst_InfoDialog::detailToggle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hideToggle");
    QTest::addColumn<bool>("toggleShown");
    QTest::newRow("a detail text offers the toggle") << QStringLiteral("stack") << false << true;
    // hideToggle is false here, so the empty text alone keeps the toggle away.
    QTest::newRow("an empty text never offers it") << QString() << false << false;
    QTest::newRow("a hidden toggle stays hidden") << QStringLiteral("stack") << true << false;
}

void tst_InfoDialog::detailToggle()
{
    QFETCH(QString, text);
    QFETCH(bool, hideToggle);
    QFETCH(bool, toggleShown);
    InfoDialog d(QStringLiteral("W"), QStringLiteral("Duravo"), nullptr);
    d.show();
    d.setDetail(text, hideToggle);
    QCOMPARE(toggle(d)->isVisible(), toggleShown);
    // Without a visible toggle there is nothing to click, so these rows end here.
    if (!toggleShown)
        return;
    QTest::mouseClick(toggle(d), Qt::LeftButton);
    QVERIFY(browser(d)->isVisible());
    QCOMPARE(browser(d)->toPlainText(), text);
    QTest::mouseClick(toggle(d), Qt::LeftButton);
    QVERIFY(!browser(d)->isVisible());
    // The checked state follows the browser: the first click checks the toggle and opens the text,
    // the second undoes both.
    QVERIFY(!toggle(d)->isChecked());
}

void tst_InfoDialog::detailsWithoutToggle()
{
    // The way the logon dialog and widget present their error details.
    InfoDialog d(QStringLiteral("W"), QStringLiteral("Duravo"), nullptr);
    d.show();
    d.setTitle(QStringLiteral("<b>Error</b>"));
    d.setMessage(QStringLiteral("Refused"));
    d.setDetail(QStringLiteral("<p>first</p><p>second</p>"), true);
    d.showDetails(true);
    QVERIFY(browser(d)->isVisible());
    QVERIFY(!toggle(d)->isVisible());
    // showDetails() opens the browser without a click, yet keeps the hidden toggle's checked state
    // in step with it.
    QVERIFY(toggle(d)->isChecked());
    QCOMPARE(browser(d)->toPlainText(), QStringLiteral("first\nsecond")); // rich text is rendered
    d.showDetails(false);
    QVERIFY(!browser(d)->isVisible());
}

void tst_InfoDialog::iconRules()
{
    InfoDialog d(QStringLiteral("W"), QStringLiteral("Duravo"), nullptr);
    const qint64 information = iconKey(d);
    d.setIcon(QMessageBox::Critical);
    const qint64 critical = iconKey(d);
    QVERIFY(critical != information);
    d.setIcon(QMessageBox::Critical);
    // Setting the same icon again must leave the pixmap with the same key.
    QCOMPARE(iconKey(d), critical);
    d.setIcon(QMessageBox::NoIcon);
    // NoIcon does not clear the label; the last icon, here the critical one, stays.
    QCOMPARE(iconKey(d), critical);
    d.setIcon(QMessageBox::Warning);
    QVERIFY(iconKey(d) != critical);
}

void tst_InfoDialog::fullscreen()
{
    InfoDialog d(QStringLiteral("W"), QStringLiteral("Duravo"), nullptr);
    // The dialog is not shown in this test, so the checks read the sizes and the state that the
    // call itself stored.
    d.setFullscreenMode();
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Equal minimum and maximum sizes fix the dialog to the screen area that remains beside task
    // bars and the like.
    QCOMPARE(d.minimumSize(), available);
    QCOMPARE(d.maximumSize(), available);
    QVERIFY(d.windowState() & Qt::WindowMaximized);
    QCOMPARE(d.contentsMargins(), QMargins());
}

QTEST_MAIN(tst_InfoDialog)
#include "tst_infodialog.moc"

// Style names to styles, with the fallbacks of this platform, and the metrics the proxy
// changes.

#include "proxystyle.h"
#include "stylefactory.h"

#include <QStyleFactory>
#include <QtTest>

#include <memory>

class tst_StyleFactory : public QObject
{
    Q_OBJECT

private slots:
    void createStyle_data();
    void createStyle();
    void defaultNameGivesTheFallbackStyle();
    void proxyMetrics();
};

void tst_StyleFactory::createStyle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    // Depends on the machine: with the plug-ins installed "Plastique" is a real style and the
    // fallback row would be wrong, so it is left out.
    const bool stylePlugins = QStyleFactory::keys().contains(QStringLiteral("Plastique"), Qt::CaseInsensitive);
    QTest::newRow("windows in any case is the Windows style") << "WINDOWS" << "QWindowsStyle";
    QTest::newRow("windowsvista does not exist here and falls back") << "windowsvista" << "QFusionStyle";
    QTest::newRow("windowsxp does not exist here and falls back") << "WindowsXP" << "QFusionStyle";
    // The style plug-ins the package recommends bring "cde" along with "motif".
    if (!QStyleFactory::keys().contains(QStringLiteral("cde"), Qt::CaseInsensitive))
        QTest::newRow("cde does not exist here and falls back") << "cde" << "QFusionStyle";
    if (!stylePlugins)
        QTest::newRow("plastique without the style plug-ins falls back") << "Plastique" << "QFusionStyle";
    // Not the same fallback as above: a known style that is missing here becomes Fusion, a name
    // nobody knows becomes Windows.
    QTest::newRow("an unknown name is the Windows style") << "zavira" << "QWindowsStyle";
    QTest::newRow("an empty name is the Windows style") << "" << "QWindowsStyle";
}

void tst_StyleFactory::createStyle()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    // The caller owns the style that createStyle returns.
    std::unique_ptr<ProxyStyle> style(StyleFactory::createStyle(name));
    QVERIFY(style);
    QVERIFY(style->baseStyle());
    // The proxy wraps the real style, so the choice shows only in the base style. Its class is
    // compared by name.
    QCOMPARE(QString::fromLatin1(style->baseStyle()->metaObject()->className()), base);
    // 0 means that no size of its own is set, so the base style decides; proxyMetrics shows the
    // effect.
    QCOMPARE(style->getScrollBarExtent(), 0);
    QCOMPARE(style->getToolButtonIconSize(), 0);
}

void tst_StyleFactory::defaultNameGivesTheFallbackStyle()
{
    const QString name = StyleFactory::getDefaultStyle();
    // The default name itself is not available on this platform, so creating it ends at the Fusion
    // fallback.
    QCOMPARE(name, QStringLiteral("windowsvista"));
    std::unique_ptr<ProxyStyle> style(StyleFactory::createStyle(name));
    QCOMPARE(style->baseStyle()->metaObject()->className(), "QFusionStyle");
}

void tst_StyleFactory::proxyMetrics()
{
    std::unique_ptr<ProxyStyle> style(StyleFactory::createStyle(QStringLiteral("fusion")));
    QStyle *base = style->baseStyle();
    // With both fields 0 only the title bar and the menu-bar separator differ.
    QCOMPARE(style->pixelMetric(QStyle::PM_TitleBarHeight), base->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    QCOMPARE(style->styleHint(QStyle::SH_DrawMenuBarSeparator), 1);
    QCOMPARE(style->pixelMetric(QStyle::PM_ScrollBarExtent), base->pixelMetric(QStyle::PM_ScrollBarExtent));
    QCOMPARE(style->pixelMetric(QStyle::PM_ToolBarIconSize), base->pixelMetric(QStyle::PM_ToolBarIconSize));
    QCOMPARE(style->pixelMetric(QStyle::PM_ButtonMargin), base->pixelMetric(QStyle::PM_ButtonMargin));

    style->setScrollBarExtent(20);
    QCOMPARE(style->pixelMetric(QStyle::PM_ScrollBarExtent), 20);
    // Going back to 0 removes the override and does not produce a bar of no width: the metric is
    // the base value again.
    style->setScrollBarExtent(0);
    QCOMPARE(style->pixelMetric(QStyle::PM_ScrollBarExtent), base->pixelMetric(QStyle::PM_ScrollBarExtent));

    // One field feeds two metrics, the icon size of the tool bar and the extent of its extension
    // button.
    style->setToolButtonIconSize(40);
    QCOMPARE(style->pixelMetric(QStyle::PM_ToolBarIconSize), 40);
    QCOMPARE(style->pixelMetric(QStyle::PM_ToolBarExtensionExtent), 40);
}

// Styles belong to the widgets module, so the tests run with a full QApplication.
QTEST_MAIN(tst_StyleFactory)
#include "tst_stylefactory.moc"

#pragma once
// The chart of host screens ("Chart"): a small series of labelled values from the element's
// "Entry" children, shown as a table beside a bar, line, dot or pie chart, with a vertical bar of
// tool buttons that switch the chart type and toggle the table, the value labels, the grid and
// the three-dimensional look. The chart only shows data: it returns nothing and never asks for
// a display.
//
// Host-visible habits that screens rely on: every lower-case "g" is taken out of a caption unless
// the entry says "allowLowerG"; the pie's labels follow the values button, not the attributes;
// slices of one degree or less are left out; every entry sets the table pane back to 200 pixels.
// A negative value makes the pie unavailable for the rest of the chart's life.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QFrame>

#include <memory>

class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class ZAVChartPrivate;
class ZAVOldDiagrel;
class ZAVPieView;

class ZAVWIDGETPARSER_EXPORT ZAVChart : public QFrame, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QFrame)

    enum Button { TableButton, ValuesButton, GridButton, ThreeDButton, BarButton, LineButton, DotButton, PieButton };

    explicit ZAVChart(QWidget *parent = nullptr);
    ~ZAVChart() override;

    // The chart's own element sets its attributes; each "Entry" adds one value.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // A chart returns no data.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    QStandardItemModel *getModel() const;
    QTableView *getTableView() const;
    ZAVPieView *getPieView() const;
    ZAVOldDiagrel *getBarView() const;
    QStackedWidget *getStackedWidget() const;
    QSplitter *getSplitter() const;
    QFrame *getButtonFrame() const;
    QPushButton *getButton(Button button) const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();
    // "Bar", "Line", "Dot" or "Pie" (refused while the pie view has seen a negative value).
    void setType(const QString &type);
    void showBarChart();
    void showLineChart();
    void showDotChart();
    void showPieChart();
    void showTableView(bool show);
    void setShowValues(bool show);
    void setBrightValues(bool bright);
    void setShowGrid(bool show);
    void showButtonBar(bool show);
    void set3DMode(bool on);
    void setMinEntryWidth(int width);
    void set3DFrameTransparent(bool transparent);
    void setShowNoBackground(bool noBackground);
    void setShowYOnlyInteger(bool integerOnly);

private:
    void createForm();
    void applyChartAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &sessionId);
    void applyEntryAttributes(const QXmlAttributes &attributes);
    void addEntry(const QString &caption, const QString &value, const QString &displayValue,
                  const QString &historyValue, const QString &colorName);
    void resizeTablePane();
    void showBarPage(int type);

    const std::unique_ptr<ZAVChartPrivate> d;
};

#pragma once
// The in-screen editor of one chart of a dynamic display (element "DIAGREL:DiagrelEditor"). The
// dynamic panel wraps the chart's element into the editor's element; the editor shows, left of
// the chart, a column with the display's category and the save and close buttons, the chart's
// title, legend and animation, and the series tool bar. Every change goes out as an edit of the
// screen description through the signals below, which the panel passes on to the dynamic display.
//
// The two signals with a result (signalGetNewItemName, signalGetModelModified) and signalRefresh
// reach the panel through direct connections: their answer, or the rebuilt display, is needed
// when the emission returns.

#include "zavabstractseries.h"
#include "zavobject.h"

#include <QWidget>

#include <memory>

class DiagrelEditorPrivate;
class QAction;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QStandardItemModel;
class QToolButton;
class ZAVDiagrel;

class DiagrelEditor : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    explicit DiagrelEditor(QWidget *parent = nullptr);
    ~DiagrelEditor() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The editor returns nothing to the host.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    // Takes the first chart inside the element into the editor's row.
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    ZAVDiagrel *getChart() const;
    int getStartIndex() const;
    QString getDataModelName() const;
    QString getLanguage() const;
    QLabel *getCategoryLabel() const;
    QLineEdit *getTitleField() const;
    QComboBox *getLegendField() const;
    QComboBox *getDisplayModeField() const;
    QComboBox *getAnimationField() const;
    QComboBox *getSeriesChooser() const;
    QToolButton *getSaveButton() const;
    QToolButton *getCloseButton() const;
    QAction *getAddAction() const;
    QAction *getRemoveAction() const;
    // The add menu's entries: bar, pie, scatter, line, spline.
    QList<QAction *> getAddKindActions() const;

    // The series settings block: its layout, captions and fields. The section fields list the
    // columns of the first series opened (built once per editor); the two check lists keep a
    // summary item in row 0.
    QFormLayout *getSeriesFormLayout() const;
    QLabel *getDataCaption() const;
    QLabel *getViewCaption() const;
    QLineEdit *getDescriptionField() const;
    QComboBox *getSeriesTypeField() const;
    QComboBox *getOrientationField() const;
    QComboBox *getXSectionField() const;
    QComboBox *getYSectionField() const;
    QComboBox *getLowerSectionField() const;
    QComboBox *getValueSectionsField() const;
    QStandardItemModel *getValueSectionList() const;
    QComboBox *getSliceDisplayField() const;
    QComboBox *getSliceLabelsField() const;
    QStandardItemModel *getSliceLabelList() const;
    QCheckBox *getHorizontalBox() const;
    QCheckBox *getStackedBox() const;
    QCheckBox *getPercentBox() const;
    QCheckBox *getCalloutsBox() const;
    QCheckBox *getGroupingBox() const;
    QCheckBox *getLabelsBox() const;

    // The series the chooser's current row stands for (in overlay mode rows 0 and 1 both stand
    // for the first series); null without chart or series.
    ZAVAbstractSeries *currentSeries() const;
    // Shows the series of a chooser row in the chart; -2 shows none.
    void showSeriesInChart(int row);
    // The index in the chart's series list of the first series of that object name; -1 if none.
    int seriesIndexByName(const QString &name) const;
    void selectSeriesByName(const QString &name);

signals:
    void signalChangeToModel(QString xObjectName, QString xAttrName, QString xAttrValue);
    void signalRemoveAttribute(QString xObjectName, QString xAttrName);
    void signalInsertItem(QString xNodeName, QString xObjectName, QString xParentName, QString xBefore);
    void signalMoveItem(QString xNewParentName, QString xObjectName);
    void signalRemoveItem(QString xObjectName);
    void signalRefresh();
    void signalCloseEditor(QWidget *xWidget);
    QString signalGetNewItemName(QString xObjectName);
    void signalSaveDynDSP(QString xCategory);
    void signalClearDynDSP();
    void signalReload();
    bool signalGetModelModified();

public slots:
    // One chooser row per series of the chart (after the overlay row in overlay mode), mirrored
    // in the chart's own selector and name label.
    void updateComboBoxSeries();
    void closeEditor();
    // Opens the settings of a chooser row; the remove action is offered only where removing
    // leaves a series and never on the overlay row.
    void createFields(int xIndex);
    void setDynDSPCategory(const QString &xCategory);
    void setPlaceholderTitle(const QString &xTitle);
    // The header shows no modified state.
    void setModifiedStatus(bool xModified);

private slots:
    // The add menu's entries: writes "startIndex" for the row the new series will get, then adds
    // a series of the entry's kind at the end.
    void addNewSeries();
    // Inserts a series element of that kind (before the series named xBefore, else at the end)
    // with its first attributes and lets the display rebuild; the new series' name.
    QString addNewSeries(ZAVAbstractSeries::SeriesType xType, const QString &xBefore = QString());
    // Removes the series of that name (empty: the current one), after asking when xConfirm.
    void removeSeries(const QString &xSeriesName = QString(), bool xConfirm = true);
    // The chart settings: each applies the field to the chart and writes its attribute.
    void changedTitle(const QString &xText = QString());
    void changedDisplayMode(int xIndex = 0);
    void changedAnimation(int xIndex = 0);
    void changedLegend(int xIndex = 0);
    // The series kind: line, scatter and spline change an XY series in place, bar kinds a bar
    // series; any other change replaces the series by a new one of that kind.
    void changedSeriesType(int xIndex = 0);
    // The three bar check boxes; percent wins over stacked.
    void changedBarType(int xIndex = 0);
    // The series settings: each applies the field to the current series (when it is of the
    // class the field is for) and writes its attribute.
    void changedDescription(const QString &xText = QString());
    void changedXSection(int xIndex = 0);
    void changedYSection(int xIndex = 0);
    void changedLowerSection(int xIndex = 0);
    void changedMultiYSection(const QModelIndex &xTopLeft, const QModelIndex &xBottomRight);
    void changedSliceDisplayMode(int xIndex = 0);
    void changedSliceLabelMode(const QModelIndex &xTopLeft, const QModelIndex &xBottomRight);
    void changedCallouts(int xIndex = 0);
    void changedGrouping(int xIndex = 0);
    void changedLabels(int xIndex = 0);
    void saveFile(bool xShowDiscard = false);

private:
    bool isOverlayField() const;
    void connectChooser(bool on);
    void connectChartFields(bool on);
    void connectSeriesFields(bool on);
    void loadChartFields();
    // Puts a new series of that kind in the place of the current one, with its title and
    // sections, and removes the old one without asking.
    void replaceSeries(int xKind);
    void clearFields();
    void fillSeriesFields();
    void fillSectionLists();
    void refreshValueSections();
    void refreshSliceLabels();
    // The three bar check boxes from a bar kind.
    void loadBarKind(int kind);
    // Row 0 of a check list and the field's tooltip.
    void setSummary(QStandardItemModel *list, QComboBox *field, const QString &text);
    void addSeriesRow(const QString &label, QWidget *field);
    void addCaptionRow(QLabel *caption);
    // Steps shared by the save button and closing a modified display.
    void runSaveBox(bool withDiscard);
    const std::unique_ptr<DiagrelEditorPrivate> d;
};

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

#include "zavobject.h"

#include <QWidget>

#include <memory>

class DiagrelEditorPrivate;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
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
    // The series chooser and the series forms are filled by the series list and the settings
    // forms of the editor; here they stay empty.
    void updateComboBoxSeries();
    void closeEditor();
    void createFields(int xIndex);
    void setDynDSPCategory(const QString &xCategory);
    void setPlaceholderTitle(const QString &xTitle);
    // The header shows no modified state.
    void setModifiedStatus(bool xModified);

private slots:
    void saveFile(bool xShowDiscard = false);

private:
    // Steps shared by the save button and closing a modified display.
    void runSaveBox(bool withDiscard);
    const std::unique_ptr<DiagrelEditorPrivate> d;
};

#pragma once
// The host list on screen: a subfile of a display shown as a table. The table frame constructs
// it for a "Table" or "Table4" element; the object parser then hands it the element's own
// attributes, those of its child elements and the text of its Text elements.
//
// The element's own attributes and the settings of the group Misc/TableView decide the table's
// shape and behaviour (rows, columns, input and footer rows, selection, sorting, images, the
// functions the user may use). A later element of the same name after the first completion is
// a further block of rows: only its "incRows" counts.
//
// The number of cells a display may announce is bounded by the setting "Misc/TableView/MaxCells"
// (4,000,000 by default): a set-up or block beyond it is refused with an error line and the
// table keeps what it holds.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"
#include "zavdataitemcacheinterface.h"
#include "zavobject.h"

#include "zavdataitemcache.h"

#include <QPixmap>
#include <QTableView>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>

class QIODevice;

class QAbstractButton;
class QDialog;
class QDomElement;
class QHeaderView;
class QLineEdit;
class QMenu;
class TableProfile;
class TestManager;
class ZAVAction;
class ZAVAutomationObject;
class ZAVConfig;
class ZAVDataDelegate;
class ZAVDataItem;
class ZAVDataModel;
class ZAVDataVariable;
class ZAVFooterView;
class ZAVFrozenTableView;
class ZAVHeaderView;
class ZAVProxyModel;
class ZAVTableViewPrivate;

// The next (forward) or previous visible, editable cell of view after current, in the visual
// column order of its header and row by row (column by column for a field whose behaviours have
// flag 8). An invalid current starts at the first (last) cell and answers it when it qualifies.
// Past the end: with wrapped given, *wrapped becomes true and no index is answered; without, the
// walk goes on from the other end and answers current when no other cell qualifies.
ZAVWIDGETPARSER_EXPORT QModelIndex nextEditableIndex(const QModelIndex &current, bool forward, QTableView *view,
                                                     bool *wrapped = nullptr);

class ZAVWIDGETPARSER_EXPORT ZAVTableView : public QTableView, public ZAVObject, public ZAVDataItemCacheInterface
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QTableView)

    // Bits of the table functions.
    enum TableFunction {
        SortColumnFunction = 1,
        MoveColumnFunction = 2,
        ResizeColumnFunction = 4,
        HideColumnFunction = 8,
        ChangeDefaultActionFunction = 16,
        NoSettingsToHostFunction = 32,
        AllTableFunctions = 63
    };

    explicit ZAVTableView(QWidget *parent = nullptr);
    ~ZAVTableView() override;

    // Rows a table keeps in sight at its least height.
    enum { LeastVisibleRows = 4 };
    // At least the header, the input row, the footer and LeastVisibleRows rows of the default
    // height (and the horizontal scroll bar where it may appear): a splitter or a layout that
    // shrinks the table to its least size still shows a few rows, not one.
    QSize minimumSizeHint() const override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The table's part of the return document: its child objects, the changed cells as records
    // per format, the option of an option button, the position variables and the view state.
    // False (with the first message in errors) when a changed cell fails its check.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;
    void setSessionID(const QString &sessionId) override;
    // The display's focus lookup answers through getFocusType.
    int checkFocusTarget(const QString &name, Qt::FocusReason &reason) override;

    // The attribute pass of the table's own element.
    void applyTableAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);

    void setTableFont(const QFont &font);
    // The row header is at least as wide as the number of rows in the table's font, plus 8.
    void adjustVerticalHeaderWidth(int rows);
    // Makes the first (or last) editable cell current and starts editing it.
    void focusEditableCell(bool first);
    // Horizontally a cell is only brought into view, never centred; scrolling per row stops one
    // short of the end unless the user's last key was Down or Page Down.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    ZAVDataModel *getDataModel() const;
    ZAVDataDelegate *getDataDelegate() const;
    ZAVProxyModel *getProxyModel() const;
    QLineEdit *getQuickEditLine() const;

    int getAnnouncedRows() const;
    int getColumns() const;
    QString getSubfileFormat() const;
    QString getButtonAreaName() const;
    bool hasFooter() const;
    bool hasInputRow() const;
    bool hasVerticalHeader() const;
    int getTableType() const;
    int getSelectionRow() const;
    int getSelectionColumn() const;
    bool isStartSelection() const;
    bool isCatchFocus() const;
    bool isNoSelection() const;
    bool isAvoidResize() const;
    bool isStretchLastSection() const;
    bool isUniformSize() const;
    bool isShowSelectionColumns() const;
    bool isPlainTextImport() const;
    bool isDefaultActionOnEnter() const;
    bool isSignalImagePath() const;
    bool isSignalSelectedItems() const;
    bool isDescendingRowIndex() const;
    bool hasImages() const;
    bool isImagesPaintText() const;
    bool isImagesRemoveChar() const;
    QString getImagesPrefix() const;
    int getTableFunctions() const;
    QString getSubfileXFieldName() const;
    QString getSubfileYFieldName() const;
    bool isFinishedOnce() const;
    // Every announced row is here (the input row takes one announced position).
    bool isLoadingComplete() const;
    // Set when no further block will be asked for (all rows loaded, or memory ran short); the
    // test manager waits for it and may set it itself.
    bool isLoadingFinished() const;
    void setLoadingFinished();
    // The process's resident bytes that the block loading checks; tests replace it, an empty
    // function restores the system's figure.
    static void setMemoryProbe(std::function<qint64()> probe);

    // The state of the child-element readers.
    ZAVDataItem *getCurrentDataItem() const;
    // The variables of the "VAR" elements of type "selX", "selY" and "DC"; null until read.
    ZAVDataVariable *getSelectionColumnVariable() const;
    ZAVDataVariable *getSelectionRowVariable() const;
    ZAVDataVariable *getDCVariable() const;
    int getLoadedRows() const;
    // The rows of the pass being read, or of the pass completed last when none arrived since.
    int getRowsAddedInPass() const;
    int getHighestEditableColumn() const;
    int getLargestRecordNumber() const;
    QList<int> getSelectionColumns() const;
    QMap<QPair<int, int>, int> getFooterFunctions() const;
    // Pictures requested for cells whose answer has not come yet.
    int getPendingPictureCount() const;
    // What the completion of the table decided: whether the footer and the input row view are
    // wanted (they are built by the footer and frozen-row views).
    bool isFooterWanted() const;
    // The input row's own view, made when the table is complete and the host sent input-row
    // items; null before.
    ZAVFrozenTableView *getFrozenTableView() const;
    // Ties the footer to the header, the scroll bar and the footer data (or unties it).
    void connectFooter(bool connect);
    bool isInputRowViewWanted() const;

    // The display's button area, bound by the GUI session once it is known; kept guarded. A
    // new area has its actions collected for the table's default action.
    void setButtonArea(QWidget *area);
    QWidget *getButtonArea() const;
    void collectButtonAreaActions();
    // The action that Enter (with the focus in the table) and a double click stand for; may be null.
    ZAVAction *getDefaultAction() const;
    // Adds the sub-menu that chooses the default action (when an area is bound and the table
    // functions allow it).
    void addDefaultActionMenu(QPointer<QMenu> menu);

    // The view state (scroll positions, focus, last visible row) into the table profile, which
    // then sends its temporary data.
    void saveViewState();
    // The option column of a column: see the selection columns.
    int nearestSelectionColumn(int column) const;
    int columnWithoutSelectionColumns(int column) const;
    // The option typed with Ctrl held, until the display request it started has been built.
    QString getQuickEntryText() const;
    void setQuickEntryText(const QString &text);
    bool isDoubleClicked() const;
    // Matrix selections are recorded while the test manager records.
    void setTestManager(TestManager *manager);
    TestManager *getTestManager() const;

    // The session's menu for this table, kept guarded; a separator is appended to it. The
    // context menu shows the button area's actions, then this menu's, then (while recording)
    // the recorder's sub-menu; buildContextMenu answers null when it would be empty.
    void setContextMenu(QMenu *menu);
    QMenu *getContextMenu() const;
    QMenu *buildContextMenu();
    // The host field names of a data-model column (cells, else the lines of record cells), joined.
    QString getColumnFieldNames(int row, int column) const;
    // The table's part of a printed display: one HTML table as the user sees it.
    bool appendHtmlPrintData(QDomNode parent) const override;
    void htmlCellFormat(QDomElement cell, ZAVDataItem *item, int column, bool headerOrFooter, bool bold,
                        const QString &defaultBackground) const;
    QString htmlCellText(ZAVDataItem *item, bool headerOrFooter) const;

    // Binds the user's profile of this table and restores the column layout, sort, filter and
    // search it keeps; later changes of sort and filter are sent with it. The same profile again
    // changes nothing; another one replaces the first.
    void applyUserProfileSettings(TableProfile *profile);

    // The corner button's dynamic property "customized", applied to its style at once.
    void setCornerButtonCustomized(bool customized);
    // Shows or hides the header's sort arrow; hiding also clears the sort indicator.
    void setSortIndicatorVisible(bool visible);

    // Columns, header and corner buttons.
    ZAVHeaderView *getHeaderView() const;
    // The corner buttons left of the header, the footer row and the input row (null until made).
    QAbstractButton *getCornerButton() const;
    QAbstractButton *getFooterCornerButton() const;
    QAbstractButton *getFrozenCornerButton() const;
    // A bound profile holds settings.
    bool hasProfileSettings() const;
    bool hasUserSettings() const;
    // Ties the header's column moves and resizes to the bound profile (or unties them) and sets
    // the header's sort and user functions from the table functions.
    void connectHeader(bool connect);
    // Restores a header state into the header, the input row and the footer; an empty or broken
    // state leaves them as they are (false).
    bool applyHeaderState(const QByteArray &state);
    // The header menu's column entries (hiding the column) and table entries (default action).
    void addColumnActions(QPointer<QMenu> menu, int column);
    void addTableActions(QPointer<QMenu> menu);
    void addHideColumnAction(QMenu *menu, int column);
    // How long after the last column resize the profile is sent (500 ms).
    void setSizeStoreDelay(int milliseconds);
    // Sends the profile at once when a column resize waits for the end of that delay.
    void storePendingColumnSizes();
    static QString columnLetters(int column);

signals:
    void HotkeyEntered(QString text);
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);
    void triggerAction(QString action);
    void signalResize();
    void signalSelectionChanged();
    void signalSelectionItem(QString item, bool selected);
    void signalSelectedImagePath(QString path);
    void signalInvertBlinkProperty();
    void signalUpdateStatusBarMessage(int count, bool memoryLow);

public slots:
    // Asks the GUI session for the next block of rows.
    void sendDisplayRequest();
    // Each of count rows from first takes the height of its tallest visible cell; with the
    // uniform size flag every row of the model takes the tallest of them.
    void resizeRowsToContents(int first, int count);
    void resizeRowsToContents();
    // Stretches the header items, and the lines of theirs that end a line, to their column's width.
    void updateSizeHintForHeaderSubitems();
    // Geometry in the table's own coordinates. The cell (or, with subType, its line subItem) of
    // the kind type; false when the item does not exist.
    bool getItemRect(int column, int subItem, int row, ZAVDataItemCache::ItemTypes type,
                     ZAVDataItemCache::ItemTypes subType, QRect &rect);
    // The rectangle of column (counted from 1) from the header down to the bottom of the list.
    bool getColumnRect(int column, QRect &rect);
    // The hit test: what lies under pos. False when no item, or in a record cell no line, is hit.
    bool getItemRect(QPoint pos, QRect &cellRect, QRect &subRect, ZAVDataItemCache::ItemTypes &type,
                     ZAVDataItemCache::ItemTypes &subType, int &column, int &row, int &subItem);
    void showContextMenu(const QPoint &pos);
    // One recording command; without argument the sending action's object name is the command.
    void testManagerMenuAction(const QString &command = QString());
    void doubleClick(const QModelIndex &index);
    // 0 everything, 1 sorting and filters, 2 the default action.
    void removeUserSettings(int mode);
    void removeUserSettings();
    // The selection recorded in the table profile; the list and the input row select exclusively.
    void slotSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotFrozenTableSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // After a new display: the host's position, else the stored state, else the first cell.
    void updateSelection();
    // Makes the rows whose ID is id current (the last one wins); select false only clears.
    void slotSelection(QString id, bool select);
    void defaultActionTriggered(QString option);
    void resetDefaultSelection();
    void searchInColumn(int column, QString text, bool forward);
    // The window's find bar: a pass starts before the first (after the last) cell; each call
    // highlights the next cell containing text, false at the end of a pass.
    void initializeFindText(bool forward);
    bool findText(const QString &text, bool forward, bool &handled);
    // One footer cell computed over the rows shown (subItem counts from 1, 0 is the cell).
    void calculateFooterFunction(int column, int subItem, int function);
    void slotRowsFiltered(int rows);
    void applyItemAttributes(const QXmlAttributes &attributes, ZAVDataItemCache::ItemTypes types,
                             ObjectSettings *settings, const QString &nameSpace);
    void applyActionAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    void applyArgumentAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &nameSpace);
    void applyValueEntry(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    void applyVariable(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    void applyAutoHeaderAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                   const QString &nameSpace);
    void reallyStoreSizeColumn();
    void storeMoveColumn(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void storeSizeColumn(int logicalIndex, int oldSize, int newSize);
    // Hides a column in the list and the input row, clears its filter and leaves it out of the
    // filter's any-column search.
    void hideColumn(int column);
    // The user's hide command: hidden, stored in the profile and sent.
    void hideSection(int column);
    // The columns the host hid, and the selection columns unless they are to be shown.
    void hideColumns();
    // Back to the layout the host gave before any profile was applied.
    void resetColumnMove();
    void resetColumnResize();
    void resetColumnHide();
    void slotRefreshCornerButton();
    void updateFrozenSectionWidth(int logicalIndex, int oldSize, int newSize);
    void updateFrozenSectionHeight(int logicalIndex, int oldSize, int newSize);
    void frozenSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    // With the uniform size flag every visible column takes the widest hint.
    void resizeColumnsToContents();
    void slotInvertBlinkProperty();
    void slotDelegateLostFocus(Qt::FocusReason reason);
    void slotOnPixmapReceived(const QUuid &requestId, const QPixmap &pixmap);
    // 1: the field's input-row cell became current; 3: the profile's focus holds; 0 otherwise.
    int getFocusType(const QString &fieldName, Qt::FocusReason &reason);


    // Clipboard, CSV files and the spreadsheet export.
public:
    // The clipboard text layouts; the separator text "TAB" stands for a tab, and so does an empty one.
    enum TextClipboardConf { PlainText = 1, FormatedPlainText = 2, TextWithSeparator = 4 };
    Q_ENUM(TextClipboardConf)

    // Runs every modal dialog and message box of the table's copy, paste and export. Tests replace
    // it so that nothing blocks; an empty function restores QDialog::exec.
    using DialogRunner = std::function<int(QDialog *dialog)>;
    static void setDialogRunner(DialogRunner runner);
    // Makes the automation application the spreadsheet export drives; an empty function restores
    // the workbook writer.
    using AutomationFactory = std::function<std::unique_ptr<ZAVAutomationObject>(const QString &progId)>;
    static void setAutomationFactory(AutomationFactory factory);

    TextClipboardConf getImportType() const;
    QString getImportSeparator() const;
    TextClipboardConf getExportType() const;
    QString getExportSeparator() const;
    // The table profile whose Excel targets the export offers; none until a profile is bound.
    void setTableProfile(TableProfile *profile);
    TableProfile *getTableProfile() const;
    ZAVConfig *getInstanceConfig() const;
    // The footer row view when the table shows one.
    QHeaderView *getFooterView() const;
    // The column as the user counts it in messages: without the hidden selection columns.
    int getDisplayColumnNumber(int column) const;
    static QString getExcelColumnName(int column);
    // The clipboard and export actions of the context menu, by object name: "copyselection",
    // "pasteselection", "excelexport", "opencsvfile", "savecsvfile".
    QAction *getTransferAction(const QString &name) const;

    bool pasteTextWithSeparator(QString text, QString *errorMessage);
    bool pasteFormatedPlainText(QString text, QString *errorMessage);
    bool importXmlSpreadsheet(QByteArray data, QString *errorMessage);
    bool pasteText(QString text, QString *errorMessage);

public slots:
    // The current cell's text to the clipboard; cut also empties an editable cell.
    void copyAction();
    void cutAction();
    void slotCopySelectionAction();
    void slotCopySelectionWithSeparator();
    void slotCopySelectionAsFormatedPlainText();
    void slotPasteFormatedText();
    void pasteAction();
    void slotChangeImportTypeForClipboardText(ZAVTableView::TextClipboardConf type, QString separator);
    void slotChangeExportTypeForClipboardText(ZAVTableView::TextClipboardConf type, QString separator);
    bool writeSubfileToFile(QString filePath);
    void openCSVFile();
    void saveCSVFile();
    void exportToExcel();

private:
    // The CSV lines of writeSubfileToFile written to an open device; filePath names it in the log.
    bool writeSubfile(QIODevice &file, const QString &filePath);
    // writeSubfileToFile with the reason of a failure for the user.
    bool writeSubfileToFile(const QString &filePath, QString *error);
    // Reads the clipboard settings and makes the transfer actions; once, at the end of the element.
    void initTransfer();
    int runTableDialog(QDialog *dialog);
    void showTableMessage(int icon, const QString &title, const QString &text);
    // Has the desktop open an exported workbook; tells the user where it lies when no program
    // took it, or why it could not be written.
    void reportExportOutcome(const QVariantMap &outcome);
    QString copySelectionText(TextClipboardConf layout);

protected:
    bool event(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    int sizeHintForColumn(int column) const override;

private:
    // Whether rows x columns cells stay within the configured bound; logs an error when not.
    bool withinCellBound(qint64 rows, qint64 columns) const;
    void resetReaderState();
    void createFooter();
    void createFrozenTableView();
    // The columns at the first completion: hidden ones, sizes, stretch and the table functions.
    void finishColumns();
    // Steps a to f of an element on one item.
    void applyElementToItem(ZAVDataItem *item, const QXmlAttributes &attributes, int types,
                            ObjectSettings *settings, const QString &nameSpace);
    void requestPictures(ZAVDataItem *item, const QXmlAttributes &attributes, int types, int column);
    void applyImages(ZAVDataItem *item, int types, int column);
    // Re-opens the editor that lost the focus with the window; false when there was none.
    bool restoreEditorAfterActivation();
    // Decides after each block whether the next one is asked for.
    void checkIncrementalLoading();
    // The largest record number raised by one for a matrix cell without a record; answers it.
    int bumpLargestRecordNumber();
    // Hands the session start of a changed cell to the start centre.
    void startSessionFromCell(ZAVDataItem *item, const QString &argument, ObjectSettings *settings);

    const std::unique_ptr<ZAVTableViewPrivate> d;
};

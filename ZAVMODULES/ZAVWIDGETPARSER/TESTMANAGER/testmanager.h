#pragma once
// The test manager of one GUI session: it records what a tester does on the host's displays
// into a test script, loads scripts for replay (merging the external procedures they name),
// keeps the test clipboard and hands it to the next script of a sequence through the test
// session file. The widgets of a display reach it through TestManagerInterface and the writers
// below; every writer is virtual, so that the tests' recording fake builds on this class.
//
// A test script is an XML document "Test-Manager-Document" with the root "Root": a header
// ("SessionID", "Description", "StartType", "TestCaseContinue", "TransferClipboard") and one
// record per user input, "UserInput_" followed by its number in six digits.

#include "testmanagerinterface.h"
#include "zavwidgetparser_export.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QShortcut;
class QTextStream;
class TestManagerToolBar;
class WidgetStorage;
class ZAVConfig;
class ZAVDataItem;
class ZAVDataModel;
class ZAVTableView;

class ZAVWIDGETPARSER_EXPORT TestManager : public QObject, public TestManagerInterface
{
    Q_OBJECT

public:
    // Test modes.
    static constexpr int StepMode = 0;         // step-by-step replay: Return goes on, Escape aborts
    static constexpr int AutoMode = 1;         // automatic replay, no message at the end
    static constexpr int AutoMessageMode = 2;  // automatic replay, a message at the end
    static constexpr int ShutdownState = 3;    // the session is ending; final
    static constexpr int IdleState = 4;        // neither recording nor replaying
    static constexpr int RecordingState = 5;

    // Result codes of a replay.
    enum ResultCode {
        ResultOk = 0,
        ResultOpenFailed = -2001,
        ResultFieldCheck = -2002,
        ResultTableCheck = -2003,
        ResultDisplayCheck = -2004,
        ResultPopUpCheck = -2005,
        ResultMissedChecks = -2006,
        ResultSessionError = -2007
    };

    // An idle manager without session parameters or settings (the widgets' tests use it).
    explicit TestManager(QObject *parent = nullptr);
    // The manager of a GUI session: parameters is the session's own parameter hash, whose
    // "StartType" the script's start type replaces; config is the instance configuration (not
    // owned, may be null).
    TestManager(QHash<QString, QVariant> &parameters, ZAVConfig *config, QObject *parent = nullptr);
    ~TestManager() override;

    int getState() const;
    virtual void setState(int state);
    bool isRecording() const override;

    QString getSessionId() const;
    QString getStartType() const;
    QString getTestXml() const;
    QString getScriptDirectory() const;
    QString getReportDirectory() const;
    QStringList getFunctionKeys() const;
    int getCurrentInputNumber() const;
    void setCurrentInputNumber(int number);
    int getStartInputNumber() const;
    bool isStartedWithSession() const;
    int getResultCode() const; // the first failure kept over a continuation, else the current one
    int getCurrentResultCode() const;
    QObject *getNextActionObject() const;
    void setNextActionObject(QObject *object);

    // The test clipboard: clipboard ids and their values, in key order.
    QMap<QString, QString> &getClipboard();
    const QMap<QString, QString> &getClipboard() const;

    bool getF5Display() const;
    void setF5Display(bool on);

    // --- The test-script document ---------------------------------------------------------

    // Number n as the six-digit part of a record name; wider numbers keep all their digits.
    static QString formatUserInputNumber(int number);
    static QString userInputName(int number);
    // A new, empty script: declaration, document type and root.
    static QDomDocument createScriptDocument();
    // Whether name (every "#" removed) can be an element name of a script; the writers log and
    // skip any other.
    static bool isValidEntryName(const QString &name);
    // Text that may stand in an XML comment ("--" and a trailing "-" are broken up).
    static QString commentText(const QString &text);
    // Writes a script with an indentation of 2 through a save file; false with errorString set
    // when it cannot be written (an existing file then stays as it was).
    static bool writeScript(const QString &fileName, const QDomDocument &document, QString *errorString = nullptr);
    // Looks into a script file without a manager: the text (choice empty) or the "display"
    // attribute (any other choice) of the element at path below the root. False, value
    // untouched, when the file cannot be read, the element is missing or the value is empty.
    static bool readTestScriptValue(const QString &fileName, const QString &path, QString *value,
                                    const QString &choice = QString());

    // The element at path (steps joined by "/") below the current record of the loaded script.
    bool getUserInputValue(const QString &path, QString *value) const;
    // The loaded script (merged) and the script being recorded.
    QDomElement getScriptRoot() const;
    QDomDocument getScript() const;
    QDomElement getRecordRoot() const;

    // --- Loading -------------------------------------------------------------------------

    // Sets the mode ("1" -> 1, "2" -> 2, anything else 0), opens a new report and loads the
    // script with its external procedures. False with the result code -2001 on any failure.
    bool openTestScript(const QString &scriptFile, const QString &replayModeText, bool autoStarted);
    bool openTestScript(const QString &scriptFile, int replayMode, bool autoStarted);
    // Inserts the records of every external procedure the loaded script names in front of the
    // record naming it and numbers all records afresh; false after an error entry in the report.
    bool importExternalProcedure();
    // Renumbers the records of a script file from 1; the file stays unchanged on any failure.
    bool renumberTestScript(const QString &fileName, QString *errorString = nullptr);
    // The record of the merged script at which a replay asked to start at sequence begins.
    int mapSequenceToUserInput(int sequence) const;

    // --- Clipboard, session file ---------------------------------------------------------

    // The file that carries the clipboard from one script of a sequence to the next; empty
    // when no safe place exists for it.
    QString sessionFilePath() const;
    // Writes the clipboard to the session file (replacing everything in it); with
    // clearAfterwards the clipboard and the put-in shortcuts are then forgotten. False when the
    // file could not be written (logged).
    bool saveClipboardToSession(bool clearAfterwards);
    // Reads the session file's clipboard entries into the clipboard (emptied first with clear).
    void loadClipboardFromSession(bool clear);
    void applyFixClipboardParameters(const QDomElement &record);

    // --- Report --------------------------------------------------------------------------

    bool isReportOpen() const;
    QString getReportFileName() const;
    // Closes the report: closing entry, rename to "_OK.html" or "_FAILED.html", text
    // "WRITE=STDOUT=" and the file that exists. False when no report is open.
    bool finishReport(QString *ipcText);
    // Ends a running recording (saved without a question) and closes the report.
    void shutdown(QString *text);
    // Writes the two header tables once per run (at the first display with a host) and keeps
    // the values; holding and company come as number, "|" and name.
    void writeReportHeader(const QString &host, const QString &user, const QString &language,
                           const QString &holding, const QString &company, const QString &session,
                           const QString &pluginName, const QString &pluginVersion);
    QStringList getReportHeaderValues() const;
    // An info entry with a message of the session (a refused login, a fatal error).
    void reportError(const QString &message);
    // Writes what the report stream holds to the file (done once per record and at the end).
    void flushReport();
    void setResultCode(int code);
    // After a failed check: whether the run goes on (possibly at the script's continuation
    // record, once per run) or ends.
    bool reportContinueTestCase();

    // --- Checks of a replay --------------------------------------------------------------

    // Compares the current display with the record's; true when it differs (or no report is open).
    bool checkDisplay();
    // Names every recorded check of the current record no check has marked as done.
    void reportMissedChecks();
    // The list and tree selections recorded in the record's return data: "<part>-<id>" -> choice.
    bool getRecordSelections(QHash<QString, QString> *selections) const;
    // Checks one field's value against the record: 0 nothing checked, 1 passed, 2 failed or waiting.
    int checkField(const QString &fieldName, const QString &value);
    // Fields whose failing check still waits, with their remaining budget in ms.
    QHash<QString, int> &getFieldWaitTable();
    // Compares a pop-up's text (up to its first ":") with the record's; false on a mismatch.
    bool checkPopUp(const QString &popUpText);

    // The two check values a clipboard value can be completed with: the one-digit check digit
    // (weights 3 and 1 from the right, modulo 10) and the check number (1 to 97, modulo 97), of
    // the number padded to 21 characters. False, outputs untouched, for anything but decimal digits
    // with at most 20 of them after leading zeros.
    static bool computeCheckDigits(const QString &number, int &checkDigit, int &checkNumber);
    // The value of a system key of the current display: "SYS_UserName", "SYS_SessionID",
    // "SYS_HoldingNumber" or "SYS_CompanyNumber"; empty for any other key or without a display.
    QString getSystemValue(const QString &key) const;
    // The value a replay puts into the field of the current record: its return data, then its
    // control telegram, then its clipboard outputs in document order, each on the result of the
    // one before (comparisons excepted). False when none of them gives the field a value.
    bool getReplayFieldValue(const QString &fieldName, QString &value) const;

    // --- Table checks --------------------------------------------------------------------

    // Colours a checked cell: 1 green, 2 red, anything else dark blue (a cell the replay selected).
    void markTableItem(ZAVDataItem *item, int result);
    // Whether a row (values by field name) satisfies "", "F=V" or "substr(F,p,n)=V"; with
    // fromClipboard V is a clipboard key.
    bool matchRowCondition(const QHash<QString, QString> *rowValues, const QString &condition,
                           bool fromClipboard) const;
    // Checks one recorded cell value and, with no recorded selection, enters it into the cell.
    void replayTableCell(ZAVTableView *table, ZAVDataModel *model, const QDomElement &field, int row, int column,
                         bool noSelectionRecorded);
    // The record's "TableSelection": selected cells into selection, field values into matching rows.
    void replayTableSelection(ZAVTableView *table, ZAVDataModel *model, const QDomElement &tableSelection,
                              QList<QModelIndex> *selection);
    // The record's "ClipboardInput/TableView": cell values of matching rows into the clipboard.
    void replayTableClipboardInput(ZAVTableView *table, ZAVDataModel *model, const QDomElement &tableView);
    // The record's "TableCheck": the row count and field values of matching rows.
    void checkTable(ZAVTableView *table, ZAVDataModel *model, QDomElement tableCheck);

    // --- Recording -----------------------------------------------------------------------

    // The manager's tool bar, made on first demand (no parent; the manager deletes it).
    TestManagerToolBar *createTestManagerToolBar();
    TestManagerToolBar *getToolBar() const;
    // Disables (true) or enables the start action of the tool bar, when there is one.
    void setStartActionDisabled(bool disabled);
    // The record of the replayed script at which a recording inside a replay started (0 for a
    // new script); after the stop the record the user chose to go on at.
    int getRecordInsertNumber() const;
    // Closes the current record with what the session sent: its "DataIn" (or the whole control
    // telegram) moves into the record, which gets the display's name; the fields named in
    // passwordFields are recorded empty. The next input gets the next number.
    void recordReturnData(QDomDocument sent, const QStringList &passwordFields = QStringList());
    // Advances a replay to the next record and takes over its report number and fixed parameters.
    void applyUserInputAttributes();
    // The number and prefix report lines show for the current record.
    QString getReportLinePrefix() const;

    // --- The recorder's writers ----------------------------------------------------------

    // Records that the field's value goes into the test clipboard under id; false for an id
    // that cannot be used (empty, with blanks, no element name, or used already).
    virtual bool addClipboardInputField(const QString &name, const QString &id, const QString &value,
                                        bool numericOnly);
    // Records a clipboard-output entry of kind for the field. Put-in kinds and
    // "TestClipboardSystem" answer the text the field then shows; "TestClipboardParameter"
    // answers empty when accepted.
    virtual QString addClipboardOutput(const QString &kind, const QString &name, const QString &id,
                                       const QString &text, const QString &compare);
    virtual void addPopUp(const QString &text);
    // The recorded field check of name in the current record.
    virtual bool getTestValue(const QString &name, QString &value, int &check, int &wait);
    // Removes the entries name below the path entry ("#" separates its steps) of the current record.
    virtual void removeTestValue(const QString &entry, const QString &name);
    void setTestValue(const QString &name, const QString &value, int check, int wait,
                      const QString &substring) override;
    // A cell the user chose in a matrix list, as a "TableSelection" entry of the current record.
    virtual void addTableSelection(int row, int column);
    // Table entries of the current record. A check of name (without "#") under "TableCheck":
    // the row-count check "SubfileRows" replaces an earlier one, other checks add up. False for
    // a name that cannot be written.
    virtual bool addTableCheck(const QString &name, const QString &selection, const QString &value, int count,
                               bool clipboard);
    // A selection rule of name under "TableSelection", replacing one of the same name; a
    // "TestClipboardParameter" also marks the script as one that hands its clipboard on.
    virtual bool addTableSelectionParameter(const QString &kind, const QString &name, const QString &selection,
                                            const QString &value, const QString &defaultValue, int count,
                                            bool clipboard);
    // A clipboard parameter taken from a table by a filter; false when the parameter exists
    // already or the name cannot be written (the parameter is then not entered).
    virtual bool addClipboardInput(const QString &name, const QString &selection, const QString &parameter,
                                   const QString &value);

    // The display being recorded (its display file name selects special checks).
    void setCurrentDisplay(QWidget *display);
    QWidget *getCurrentDisplay() const;
    // The window the current display is shown in, and whether the host's menu is shown.
    void setCurrentWindow(WidgetStorage *window);
    WidgetStorage *getCurrentWindow() const;
    void setAtMenu(bool atMenu);
    bool isAtMenu() const;
    // Binds the recorder to the tables of a display being shown: each keeps it, shows its
    // columns' field names as header tool tips and, while recording, selects single cells.
    void connectDisplayObjects(QWidget *display);

    // The recorder's key commands on the current display: fourteen fixed ones and the put-in keys
    // of the clipboard's first nine entries. A display gets its fixed set once.
    void createShortCuts();
    // (Re)makes the put-in keys of the clipboard's entries on the current display: Ctrl+Alt+digit
    // puts the entry in, Ctrl+digit adds its check digit.
    void createPutInShortcuts();

    // Where a new session's parameters come from (the plug-in's settings); empty by default.
    using SettingsSource = std::function<QHash<QString, QVariant>()>;
    void setSettingsSource(SettingsSource source);
    QHash<QString, QVariant> sessionSettings() const;

    // The record being recorded (created when missing), and the move to the next one.
    QDomElement currentUserInput() const;
    void startUserInput();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // --- Replay ---------------------------------------------------------------------------

    // What the replay does next on the shown display: returns the target and sets action to its
    // token ("--Wait--", "--Exit--", "Selection", "Menu", "Tab", "Button-Record" or "Enter").
    // Changes nothing but a restart at record 1 and a "Stop" turning mode 2 into step mode.
    QString executeUserInput(QString &action);
    // Prepares the one control that repeats the current record's input (enabled, all competing
    // ones disabled, its target in the navigation bar, the focus on it) and returns the token.
    // With initial every action is usable again and the navigation bar is cleared.
    QString performNextAction(bool initial);
    // false: disables the display's fields, checks and colours them, fills in the record's
    // values, selects recorded tree rows and starts the table pass. true: enables them again.
    void checkFieldValues(bool enabled);
    // One table's part of the current record: cell checks, recorded values, selection,
    // clipboard copy and table check. selection receives the recorded selection.
    void replayTable(ZAVTableView *table, ZAVDataModel *model, QList<QModelIndex> *selection, int tableType);
    // The value the current record gives a field: the return data's element of that name, a
    // recorded function call's field, a clipboard value the record puts into it.
    bool recordedFieldValue(const QString &fieldName, QString &value) const;
    // A folder, or a folder and a name prefix with "*", as the ";"-separated list of its scripts
    // in name order (from the first name with the prefix on); any other text comes back as it is.
    static QString getTestScriptList(const QString &path);
    // After the last display of a script: hands the clipboard on and asks for the next session
    // of the sequence, or ends the sequence with its message.
    void startTestSequence();
    // Whether the session the script came with is to end now that the script has.
    bool isSessionToEnd() const;

    // Whether the host's main display has arrived in this session (read by the field checks).
    void setSessionReady(bool ready);
    // Lengths of the replay's waits in ms: a waited-for field, the retry of a postponed trigger
    // and the poll of tables still loading.
    void setReplayTimings(int fieldWaitMs, int retryMs, int pollMs);
    // Arms the automatic trigger after the record's "DisplayWait" (100 ms without one).
    void scheduleTrigger();
    bool isTriggerPending() const;
    bool isTablePassRunning() const;
    void setStartInputNumber(int number);
    void setTestXml(const QString &list);
    QVariant getSetting(const QString &key, const QVariant &fallback) const;

signals:
    // Asks for a new session instance with these parameters.
    void createTestSession(QHash<QString, QVariant> parameters);
    // Escape during a step-by-step replay: the replay ends and so does the host session.
    void signalManualCheckAbort();

public slots:
    // The recorder's key commands: the sending shortcut's object name is the command, which the
    // focused line edit, combo box, check box or table executes (anything else ignores it).
    void slotForwardTestManagerShortCut();
    // Asks for the file of a new recording (or takes the replayed records over in a step-by-step
    // replay) and starts recording.
    void testStartRecording();
    // Writes the recorded script to its file; inside a replay the rest of the replayed script
    // follows from the record the user chooses and the replay goes on. False when the script
    // could not be written (the recording then goes on) or the question was cancelled.
    virtual bool testStopRecording();
    // Runs the prepared next action of a step-by-step replay.
    virtual void triggerTestNextAction();
    // Ends a step-by-step replay the user aborted.
    void slotOnlManualCheckAbort();
    // Shows the record of the current display; while recording, takes over the comment, the
    // continuation point, the fixed clipboard parameters and the external procedure chosen (a
    // new procedure is replayed at once in a new session).
    void testInformationDialog();
    // The table pass: once every table of the display has loaded, replays the record into each.
    void checkLoadingFinished();
    // Asks for a script and how to run it, then starts it here or in a new session.
    void testStartExecution();

public:
    // The file the recording is written to.
    void setScriptFileName(const QString &fileName);
    QString getScriptFileName() const;

private:
    QDomElement inputRecord();
    void writeReport(const QString &text);
    void writeReportError(const QString &text);
    void writeStampedEntry(const QString &opening, const QString &tail);
    QDomElement replayRecord() const;
    // The current record's children by tag name (the first of a name wins), with those of
    // its clipboard elements, looked up once for a pass over many fields.
    struct FieldCheckIndex
    {
        QDomElement record;
        bool indexed = false; // false: the children are looked up by name in the record
        QHash<QString, QDomElement> checks;
        QHash<QString, QDomElement> clipboardInput;
        QHash<QString, QDomElement> clipboardOutput;
    };
    FieldCheckIndex fieldCheckIndex() const;
    int checkField(const QString &fieldName, const QString &value, const FieldCheckIndex &index);
    bool appendExternalProcedure(const QDomElement &hostRecord, QDomElement mergedRoot, int &newNumber,
                                 int &importedCount);
    bool checkEntryName(const QString &name, const QString &what) const;

    struct Private;
    const std::unique_ptr<Private> d;
    struct Replay;
    struct ReplayDeleter
    {
        void operator()(Replay *replay) const;
    };
    Replay &replay() const;
    void continueTrigger();
    void endTablePass();
    mutable std::unique_ptr<Replay, ReplayDeleter> r;
};

#pragma once
// The test recorder of a GUI session as the widgets of a display see it: its state (5 while a
// recording runs), the test clipboard, the flag of a display with an "F5" action, and the entries
// a widget writes into the user-input record being recorded. Every operation is virtual, so that
// the recorder proper and the tests' recording fake build on this class.

#include "testmanagerinterface.h"
#include "zavwidgetparser_export.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ZAVWIDGETPARSER_EXPORT TestManager : public QObject, public TestManagerInterface
{
    Q_OBJECT

public:
    // The state while a recording runs.
    static constexpr int RecordingState = 5;

    explicit TestManager(QObject *parent = nullptr);
    ~TestManager() override;

    int getState() const;
    virtual void setState(int state);
    bool isRecording() const override;

    // Clipboard ids and their values, in key order.
    QMap<QString, QString> &getClipboard();
    const QMap<QString, QString> &getClipboard() const;

    bool getF5Display() const;
    void setF5Display(bool on);

    // Records that the field's value goes into the test clipboard under id; false for an id
    // that cannot be used (empty or with blanks).
    virtual bool addClipboardInputField(const QString &name, const QString &id, const QString &value,
                                        bool numericOnly);
    // Records a clipboard-output entry of kind for the field. Put-in kinds and
    // "TestClipboardSystem" answer the text the field then shows; "TestClipboardParameter"
    // answers empty when accepted.
    virtual QString addClipboardOutput(const QString &kind, const QString &name, const QString &id,
                                       const QString &text, const QString &compare);
    virtual void addPopUp(const QString &text);
    // The recorded entry of name in the current user-input record.
    virtual bool getTestValue(const QString &name, QString &value, int &check, int &wait);
    virtual void removeTestValue(const QString &entry, const QString &name);
    void setTestValue(const QString &name, const QString &value, int check, int wait,
                      const QString &substring) override;

    // The user-input record being written ("UserInput_" and its number); a new one each call.
    // A cell the user chose in a matrix list, as a "TableSelection" entry of the current step.
    virtual void addTableSelection(int row, int column);

    // Table entries of the current step. A check of name (without "#") under "TableCheck": the
    // row-count check "SubfileRows" replaces an earlier one, other checks add up. False for an
    // empty name.
    virtual bool addTableCheck(const QString &name, const QString &selection, const QString &value, int count,
                               bool clipboard);
    // A selection rule of name under "TableSelection", replacing one of the same name; a
    // "TestClipboardParameter" also marks the script as one that hands its clipboard on.
    virtual bool addTableSelectionParameter(const QString &kind, const QString &name, const QString &selection,
                                            const QString &value, const QString &defaultValue, int count,
                                            bool clipboard);
    // A clipboard parameter taken from a table by a filter; false when the parameter exists
    // already or the name is empty (the parameter is then not entered).
    virtual bool addClipboardInput(const QString &name, const QString &selection, const QString &parameter,
                                   const QString &value);
    // The display being recorded (its display file name selects special checks).
    void setCurrentDisplay(QWidget *display);
    QWidget *getCurrentDisplay() const;
    QDomDocument getScript() const;
    // Binds the recorder to the tables of a display being shown: each keeps it, shows its
    // columns' field names as header tool tips and, while recording, selects single cells.
    void connectDisplayObjects(QWidget *display);

public slots:
    // The recorder's key commands: the sending shortcut's (or action's) object name is the
    // command; a table with the focus executes it.
    void slotForwardTestManagerShortCut();

public:

    void startUserInput();
    QDomElement currentUserInput() const;

private:
    QDomElement inputRecord();

    int mState = 0;
    bool mF5Display = false;
    int mInputNumber = 0;
    QMap<QString, QString> mClipboard;
    QDomDocument mRecord;
    QDomElement mCurrentInput;
    QPointer<QWidget> mCurrentDisplay;
};

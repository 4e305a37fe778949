#pragma once
// The multi-line text field of host screens ("TextBox"). Kind 1 holds one text ("T") whose total
// length is limited by "limitCol"/"sz"; kind 2 holds rows ("T" children) that wrap at "limitCol"
// with soft breaks and whose number is limited by "limitRow". Both kinds check added text with
// the field validator, paint the cursor's row, colour text by "HighlighterRule" children, can send
// the display by Enter or Ctrl+Enter, take part in the window's text search and return their
// text padded to the field width. Kind 2 reports the cursor column and row through "VAR"
// children of type "selX" and "selY".
//
// An initial text from the host is always shown in full, also when it breaks a limit or the
// validator (logged); while the text is over a limit, changes that do not lengthen it are taken.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"

#include <QPointer>
#include <QTextEdit>

class ZAVDataValidator;
class ZAVDataVariable;
class ZAVSyntaxHighlighter;

class ZAVWIDGETPARSER_EXPORT ZAVTextBox : public QTextEdit, public ZAVObject, public ZAVDataFormater
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QTextEdit)
    using QTextEdit::isReadOnly;
    using QTextEdit::setReadOnly;

    // Largest "limitCol", "sz" and "limitRow" when the instance settings give none.
    static constexpr int DefaultSizeBound = 32767;

    explicit ZAVTextBox(QWidget *parent = nullptr);
    ~ZAVTextBox() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    int boxType() const { return mBoxType; }
    int rowLimit() const { return mRowLimit; }
    int columnLimit() const { return mColumnLimit; }
    int fieldWidth() const { return mFieldWidth; }
    int enterShortCut() const { return mEnterShortCut; }
    int strgEnterShortCut() const { return mStrgEnterShortCut; }
    bool selectTextOnTab() const { return mSelectTextOnTab; }
    bool validatesInput() const { return mValidateInput; }
    int selX() const { return mSelX; }
    int selY() const { return mSelY; }
    // The last accepted text; soft breaks are rowSeparator() characters.
    QString shadowText() const { return mShadowText; }
    static QChar rowSeparator() { return QChar(0x11); }
    ZAVSyntaxHighlighter *highlighter() const;
    ZAVDataValidator *validator() const { return mValidator; }

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType xState = ZAVCommonObject::RequestType(0));
    void signalTextChanged(QString xText);

public slots:
    void slotAppendInLine(QString xString);
    void slotContentsChangeSizeOfRow(int xPosition, int xCharsRemoved, int xCharsAdded);
    void slotContentsChangeSizeOfAll(int xPosition, int xCharsRemoved, int xCharsAdded);
    void slotCtrlRetPressed();
    void slotHighlightCurrentRow();
    void initializeFindText(bool xForward);
    bool findText(const QString &xText, bool xForward, bool &xIsGraphicsEffect);
    void slotTextChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool addedTextPasses(const QString &added) const;
    void showResult(const QString &result, int cursor, bool placeCursor);
    int boundedSize(const QString &name, int value) const;
    QStringList returnRows() const;

    int mRowLimit = -1;
    int mColumnLimit = -1;
    int mFieldWidth = -1;
    QString mShadowText;
    int mLastCursorPosition = -1;
    int mBoxType = 1;
    int mSelX = -1;
    int mSelY = -1;
    QPointer<ZAVDataVariable> mSelYVariable;
    QPointer<ZAVDataVariable> mSelXVariable;
    int mEnterShortCut = 1;
    int mStrgEnterShortCut = 0;
    bool mEnterPressed = false;
    bool mSelectTextOnTab = true;
    bool mValidateInput = false;
    ZAVDataValidator *mValidator = nullptr;
    QPointer<ZAVSyntaxHighlighter> mHighlighter;
    int mSizeBound = DefaultSizeBound;
    // Set while the host's initial text is put in: it passes every limit.
    bool mTakingInitialText = false;
    bool mLimitsConnected = false;
};

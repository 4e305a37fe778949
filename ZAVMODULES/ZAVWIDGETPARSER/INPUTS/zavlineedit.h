#pragma once
// The input field of host screens ("LineEdit"), also the table's cell editor and the base of the
// navigation bar's direct-input line. It shows one host field formatted (numbers with decimals and
// edit codes, upper-cased text), checks what the user types with the field's validator (a red
// wave and the message in the tool tip while the value is not acceptable), returns the
// unformatted value when it was changed, and can send the display by itself: a full field or a
// finished scan with "auto", and the question mark. A text field can carry two clickable pictures
// inside its frame: a question mark ("qm") that sends "?" as its value, and an asterisk ("ast")
// that inserts "*" at the cursor; a push button named "unconnected..." beside it becomes its
// question-mark button.
//
// Password fields ("pwd") always hide their text. While a test is recorded, an unchanged field
// leaves a comment with its value in the recorded return data (a password field leaves none).

#include "zavwidgetparser_export.h"

#include "abstractinputhandler.h"
#include "zavdataformater.h"
#include "zavobject.h"

#include <QImage>
#include <QLineEdit>
#include <QRegion>

#include <functional>
#include <memory>

class QMenu;
class TestManager;
class ZAVDataValidator;
class ZAVLineEditPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVLineEdit : public QLineEdit,
                                           public ZAVObject,
                                           public ZAVDataFormater,
                                           public AbstractInputHandler
{
    Q_OBJECT
    Q_PROPERTY(QSize SizeHintByTextContent READ sizeHintByTextContent)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QLineEdit)
    using QLineEdit::setAlignment;
    using QLineEdit::isReadOnly;
    using QLineEdit::setReadOnly;

    // Field-behaviour bits the field uses beside the formatter's named ones.
    static constexpr int AutoSendBehavior = 0x1;
    static constexpr int AutoAdvanceBehavior = 0x2;
    static constexpr int TabStopBehavior = 0x4;
    // Internal type of a table-cell editor.
    static constexpr int CellEditorType = 0x1;

    explicit ZAVLineEdit(ZAVDataFormater::FieldTypes fieldTypes = ZAVDataFormater::NoFieldType,
                         QWidget *parent = nullptr);
    ~ZAVLineEdit() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // The recorder that attaches itself while a test is recorded; null detaches.
    void setTestManager(TestManager *manager);
    TestManager *getTestManager() const;

    QSize sizeHintByTextContent() const;

    // The question-mark and asterisk areas of a field made in code (the table's cell editor);
    // host fields take them from "qm" and "ast".
    void setMarks(bool questionMark, bool asterisk);
    // Read back by the table's delegate and the tests.
    bool hasQuestionMark() const;
    bool hasAsterisk() const;
    QRegion questionMarkArea() const;
    QRegion asteriskArea() const;
    QImage questionMarkImage() const;
    QImage asteriskImage() const;
    int validationState() const;
    double getFactor() const;
    bool isFilterUnprintable() const;
    QString getClickFunction() const;
    ZAVDataValidator *dataValidator() const;
    // The standard menu of a field, its paste entry reaching paste(); the caller owns it.
    QMenu *createStandardMenu();
    // The menu createContextMenu shows: while a test is recorded with the test-recording
    // submenu. The caller owns it.
    QMenu *buildContextMenu();

    // The questions and messages of the test-recording commands; tests replace them. A question
    // answers the text and sets ok false when cancelled.
    using QuestionHandler =
        std::function<QString(const QString &title, const QString &label, const QString &text, bool *ok)>;
    using MessageHandler = std::function<void(const QString &title, const QString &text)>;
    static void setQuestionHandler(QuestionHandler handler);
    static void setMessageHandler(MessageHandler handler);

    void inputStarted() override;
    void inputStopped() override;

signals:
    void clicked(const QString &clickFunctionName);
    void triggerDisplayRequest(ZAVCommonObject::RequestType xState = ZAVCommonObject::NormalRequest);
    void invalidText(const QString &errorMsg);
    void signalLostFocus(Qt::FocusReason xReason);

public slots:
    void triggerFunctionAtPosition(const QPoint &xLocalPos);
    void paste();
    void setText(const QString &text);
    void initializeFindText(bool forward);
    bool findText(const QString &text, bool forward, bool &xIsGraphicsEffect);
    void createContextMenu(const QPoint &pos);
    void testManagerMenuAction(const QString &xAction = QString(), const QString &xModifier = QString());
    void setValue(double xValue);
    void setValue(const QString &xValue);
    void setValueFactorized(double xValue);
    void clearValue();
    void triggerFunctionAtPosition();
    void slotTextEdited(const QString &xText);
    void triggerQuestionMark();
    void triggerAsterisk();
    void setPaddingLeft(int leftPadding);
    void setPaddingRight(int rightPadding);
    void slotInvertBlinkProperty();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isInputField() const;
    void applyValidation(const QString &text, QStringList *errors);
    void updateIcons();
    void adoptQuestionMarkButton();
    void replacePaddingRule(const QString &head, const QString &rule);
    void addTestMenu(QMenu *menu);
    QString askText(const QString &title, const QString &label, const QString &text, bool *ok);
    void showMessage(const QString &title, const QString &text);

    const std::unique_ptr<ZAVLineEditPrivate> d;
};

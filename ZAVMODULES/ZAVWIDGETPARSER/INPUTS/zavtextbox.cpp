/*
 * A text field for host screens that keeps typed text within a size, a row length, a row count and
 * a validator. Box type 1 is one running text, box type 2 a list of rows. The XML calls collect
 * limits and initial text; finishElement connects the limit slot that fits the type and then sets
 * the text. From then on the slot compares each document change with mShadowText, the last
 * accepted text, and either takes the change or puts the old text back through showResult.
 * appendObjectData returns the text, in rows for type 2, with the cursor position.
 */
#include "zavtextbox.h"

#include "zavdatavalidator.h"
#include "zavdatavariable.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavsyntaxhighlighter.h"
#include "zavxml.h"

#include <QDomDocument>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegExp>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QXmlAttributes>

namespace {

const QString kTextBoxModule = QStringLiteral("Scenor");

// Counts hard line ends and soft breaks alike, so the number of rows is the result plus one: two
// rows parted by a soft break and a third after a line end give 2.
int countRowBreaks(const QString &text)
{
    return text.count(QLatin1Char('\n')) + text.count(ZAVTextBox::rowSeparator());
}

// One blank for each tab, so that the length and every position in the text stay the same.
QString tabsToBlanks(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

} // namespace

ZAVTextBox::ZAVTextBox(QWidget *parent)
    : QTextEdit(parent)
{
    setProperty("searchAllowed", true);
    setTabChangesFocus(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ZAVTextBox::slotHighlightCurrentRow);
}

// The slots are disconnected first, so that no signal raised while the base class is torn down
// reaches an object whose own part is already gone.
ZAVTextBox::~ZAVTextBox()
{
    disconnect(document(), &QTextDocument::contentsChange, this, nullptr);
    disconnect(this, &QTextEdit::cursorPositionChanged, this, &ZAVTextBox::slotHighlightCurrentRow);
    if (mHighlighter)
        mHighlighter->deleteLater();
}

// Null until the first HighlighterRule element has been read.
ZAVSyntaxHighlighter *ZAVTextBox::highlighter() const
{
    return mHighlighter.data();
}

// The nested elements for which applyXMLAttributes has a branch of its own.
QSet<QString> ZAVTextBox::getObjectNodeNames()
{
    return {QStringLiteral("VAR"), QStringLiteral("HighlighterRule"), QStringLiteral("T")};
}

// Cuts only from above: with a bound of 500, 900 becomes 500, while 0 and negative values pass
// unchanged and are left to the caller.
int ZAVTextBox::boundedSize(const QString &name, int value) const
{
    if (value > mSizeBound) {
        ZAVLOG(WARNING, kTextBoxModule) << "TextBox " << objectName() << ": " << name << " " << value
                                        << " is cut to " << mSizeBound;
        return mSizeBound;
    }
    return value;
}

// --- attributes ---------------------------------------------------------------------------------

void ZAVTextBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == QLatin1String("HighlighterRule")) {
        // One highlighter serves all rules of the box. It is made at the first rule, even if that
        // rule has no expression and is then dropped.
        if (!mHighlighter)
            mHighlighter = new ZAVSyntaxHighlighter(document());
        QString expression;
        ZAVXml::getAttribute(QStringLiteral("expr"), attributes, expression);
        if (expression.isEmpty())
            return;
        bool greedy = false;
        ZAVXml::getAttribute(QStringLiteral("grdy"), attributes, greedy);
        QColor foreground;
        QColor background;
        ZAVXml::getAttribute(QStringLiteral("FC"), attributes, foreground);
        ZAVXml::getAttribute(QStringLiteral("BC"), attributes, background);
        bool flag = false;
        ZAVSyntaxHighlighter::ZAVHighlighterStyles style;
        if (ZAVXml::getAttribute(QStringLiteral("b"), attributes, flag) && flag)
            style |= ZAVSyntaxHighlighter::Bold;
        flag = false;
        if (ZAVXml::getAttribute(QStringLiteral("ita"), attributes, flag) && flag)
            style |= ZAVSyntaxHighlighter::Italic;
        flag = false;
        if (ZAVXml::getAttribute(QStringLiteral("u"), attributes, flag) && flag)
            style |= ZAVSyntaxHighlighter::Underline;
        mHighlighter->addHighlighterRule(expression, greedy, foreground, background, style);
        return;
    }
    if (nodeName == QLatin1String("VAR")) {
        QString type;
        if (!ZAVXml::getAttribute(QStringLiteral("type"), attributes, type))
            return;
        auto *variable = new ZAVDataVariable(this);
        variable->setNodeName(QStringLiteral("VAR"));
        variable->applyXMLAttributes(QStringLiteral("VAR"), attributes, settings, sessionId);
        variable->finishElement(QStringLiteral("VAR"), settings, sessionId);
        // These variables carry the cursor's column and row back to the host; appendObjectData
        // fills them just before it writes them.
        if (type == QLatin1String("selX"))
            mSelXVariable = variable;
        else if (type == QLatin1String("selY"))
            mSelYVariable = variable;
        return;
    }
    if (nodeName == QLatin1String("T")) {
        // Opens a row with its line end already in place, so that a T element without characters
        // remains as an empty row. applyXMLCharacters takes this line end off again before it adds
        // text. This needs the box type, so the attributes of the box itself have to be read
        // before its T elements.
        if (mBoxType == 2)
            mShadowText.append(QLatin1Char('\n'));
        return;
    }
    if (nodeName != getNodeName())
        return;

    // The bound is read before the limits below, which boundedSize cuts to it. A configured value
    // of zero or less leaves the bound as it was.
    if (settings && settings->getInstanceConfig()) {
        const int bound = settings->getInstanceConfig()
                              ->valueDefault(QStringLiteral("Limits/TextBox/MaxSize"), DefaultSizeBound)
                              .toInt();
        if (bound > 0)
            mSizeBound = bound;
    }

    // While this sum is zero, the attributes below that test it are not read. The focus attribute
    // (s or sel) is read without the test and raises the count as well.
    int count = applyFormatAttribute(attributes, settings, sessionId);
    count += ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    bool readOnly = ZAVObject::isReadOnly();
    bool flag = false;
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag)) {
        // The ro attribute can only add read-only here; it cannot lift the state that ZAVObject
        // already has.
        readOnly = readOnly || flag;
        ++count;
    }
    QTextEdit::setReadOnly(readOnly);
    setProperty("readonly", readOnly);

    flag = false;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag)) {
        setProperty("setFocus", flag);
        ++count;
    }

    if (!(getFieldTypes() & ZAVDataFormater::InputField))
        ZAVObject::setReadOnly(true);

    int number = 0;
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("enterShortCut"), attributes, number)) {
        mEnterShortCut = number;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("strgEnterShortCut"), attributes, number)) {
        mStrgEnterShortCut = number;
        ++count;
    }

    if (QTextEdit::isReadOnly()) {
        ZAVObject::setReadOnly(true);
        // A read-only box still takes focus by mouse click, but is left out of the Tab order.
        setFocusPolicy(Qt::ClickFocus);
    } else if (findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
        // Both the main Return key and the keypad's Enter get a shortcut. They are made only while
        // the box has none, because a second shortcut on the same keys would make them ambiguous,
        // and Qt then no longer emits activated.
        for (const QKeySequence &keys : {QKeySequence(Qt::CTRL + Qt::Key_Return), QKeySequence(Qt::CTRL + Qt::Key_Enter)}) {
            auto *shortcut = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, &ZAVTextBox::slotCtrlRetPressed);
        }
    }

    // The type comes before the T attribute, which is read for box type 1 only.
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("type"), attributes, number)) {
        if (number > 0)
            mBoxType = number;
        ++count;
    }
    QString text;
    if (count != 0 && mBoxType == 1 && ZAVXml::getAttribute(QStringLiteral("T"), attributes, text)) {
        mShadowText = text;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("limitCol"), attributes, number)) {
        mColumnLimit = boundedSize(QStringLiteral("limitCol"), number);
        // The column limit is also the field width until sz gives another. With limitCol 40 and sz
        // 60, rows of a type 2 box are split at 40 and returned padded to 60.
        mFieldWidth = mColumnLimit;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("sz"), attributes, number)) {
        if (number > 0)
            mFieldWidth = boundedSize(QStringLiteral("sz"), number);
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("limitRow"), attributes, number)) {
        if (number > 0)
            mRowLimit = boundedSize(QStringLiteral("limitRow"), number);
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("selectTextOnTab"), attributes, flag)) {
        mSelectTextOnTab = flag;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("selX"), attributes, number)) {
        // Positions from the host count from 1, so zero and less are ignored; focusInEvent takes a
        // negative mSelX as no position given.
        if (number > 0)
            mSelX = number;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("selY"), attributes, number)) {
        if (number > 0)
            mSelY = number;
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("tcf"), attributes, flag)) {
        setTabChangesFocus(flag);
        ++count;
    }
    if (count != 0 && ZAVXml::getAttribute(QStringLiteral("allowRT"), attributes, flag)) {
        setAcceptRichText(flag);
        ++count;
    }

    const QString allowed = settings ? settings->getAllowedChars() : QString();
    // The validator is built from the field types, sizes and edit code that the format attributes
    // have set above, so it is replaced whenever the attributes are applied again.
    delete mValidator;
    mValidator = new ZAVDataValidator(attributes, getFieldTypes(), getMaxSize(), getOriginalSize(),
                                      getDecimalDigitNumber(), getEditCode(), allowed, this);
    if (!QTextEdit::isReadOnly())
        mValidateInput = ZAVDataValidator::readValidationAttributes(attributes, getFieldTypes(), !allowed.isEmpty());
}

void ZAVTextBox::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *,
                                    const QString &)
{
    if (nodeName != QLatin1String("T") || mBoxType != 2)
        return;
    if (characters.trimmed().isEmpty())
        return;
    // Takes off the line end that the T element or an earlier piece of characters left, then puts
    // it back behind the new text. Pieces "ab" and "cd" of one row thus join to "abcd" and a line
    // end. For rows "ab", empty and "c" the text grows to "ab", two line ends, "c" and a line end.
    if (!mShadowText.isEmpty())
        mShadowText.chop(1);
    mShadowText.append(characters);
    mShadowText.append(QLatin1Char('\n'));
}

void ZAVTextBox::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    if (nodeName != getNodeName())
        return;
    // The limits are connected before the initial text is set, so that this text runs through the
    // slot too: a type 2 box gets its soft breaks there. Without a positive width or column limit
    // nothing is connected, and the text is then read from the document.
    if (!mLimitsConnected) {
        if (mBoxType == 1 && mFieldWidth > 0) {
            connect(document(), &QTextDocument::contentsChange, this, &ZAVTextBox::slotContentsChangeSizeOfAll,
                    Qt::DirectConnection);
            mLimitsConnected = true;
        } else if (mBoxType == 2 && mColumnLimit > 0) {
            connect(document(), &QTextDocument::contentsChange, this, &ZAVTextBox::slotContentsChangeSizeOfRow,
                    Qt::DirectConnection);
            mLimitsConnected = true;
        }
    }
    if (mBoxType == 2)
        setLineWrapMode(QTextEdit::NoWrap);

    if (!mShadowText.isEmpty()) {
        QString text = mShadowText;
        // Removes the line end behind the last row, and with it trailing blanks and empty rows.
        text.remove(QRegExp(QStringLiteral("\\s+$")));
        // Emptied first, because slotContentsChangeSizeOfRow inserts the added text into
        // mShadowText; the initial text would otherwise be in there twice.
        mShadowText.clear();
        // While this is set, the slots only log a breach of the limits and keep the text, instead
        // of rejecting it.
        mTakingInitialText = true;
        setPlainText(text);
        mTakingInitialText = false;
    }

    if (QTextEdit::isReadOnly())
        return;
    if (mBoxType == 1 && mSelX > 0) {
        QTextCursor cursor = textCursor();
        // The last valid position is characterCount() - 1, since Qt counts the closing block end
        // as well: in "abc" the count is 4, and a selX of 10 puts the cursor at 3, behind the c.
        cursor.setPosition(qMin(mSelX - 1, document()->characterCount() - 1));
        setTextCursor(cursor);
    } else if (mBoxType == 2 && mSelX > 0 && mSelY > 0) {
        // With limits connected, mShadowText holds the soft breaks as marks of their own. The
        // document shows a line end in place of each, so an index found here is also a position
        // there.
        const QString rows = mLimitsConnected ? mShadowText : toPlainText();
        int position = 0;
        int row = 1;
        int index = 0;
        // Walks to the start of row mSelY, or to the end of the text if there are fewer rows. For
        // "ab", line end, "cdef" with selY 2 and selX 3, the row starts at index 3 and the cursor
        // goes to 5, before the e.
        while (row < mSelY && index < rows.size()) {
            if (rows.at(index) == QLatin1Char('\n') || rows.at(index) == rowSeparator())
                ++row;
            ++index;
        }
        position = index;
        int end = position;
        while (end < rows.size() && rows.at(end) != QLatin1Char('\n') && rows.at(end) != rowSeparator())
            ++end;
        // Held at the end of the row, so that a large selX does not run into the next one.
        position = qMin(position + mSelX - 1, end);
        QTextCursor cursor = textCursor();
        cursor.setPosition(qMin(position, document()->characterCount() - 1));
        setTextCursor(cursor);
    }
}

// --- return data --------------------------------------------------------------------------------

QStringList ZAVTextBox::returnRows() const
{
    if (!mLimitsConnected)
        return toPlainText().split(QLatin1Char('\n'));
    // A soft break ends a row here just as a line end does, so the host gets the rows as they are
    // shown.
    QString rows = mShadowText;
    rows.replace(rowSeparator(), QLatin1Char('\n'));
    return rows.split(QLatin1Char('\n'));
}

bool ZAVTextBox::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                  QString sessionId, QObject *requester)
{
    if (mBoxType == 1) {
        QString value = toPlainText();
        // Pads or cuts to exactly the field width: at width 5, "abc" gets two blanks and "abcdefg"
        // becomes "abcde". A negative width leaves the text as it is.
        if (mFieldWidth >= 0)
            value = value.leftJustified(mFieldWidth, QLatin1Char(' '), true);
        QDomElement format = ZAVXml::createElementOnce(node, getReturnFormatName());
        QDomElement element = ZAVXml::appendValue(format, getReturnFieldName(), value);
        ZAVXml::appendAttribute(element, QStringLiteral("selX"), textCursor().position() + 1);
    } else if (mBoxType == 2) {
        // Each shown row is a block of the document, soft-broken rows included, so block number
        // and position in the block give row and column; the host counts both from 1.
        const QTextCursor cursor = textCursor();
        if (mSelXVariable) {
            mSelXVariable->setValue(QString::number(cursor.positionInBlock() + 1));
            mSelXVariable->appendObjectData(node, flag, errors, settings, sessionId, requester);
        }
        if (mSelYVariable) {
            mSelYVariable->setValue(QString::number(cursor.blockNumber() + 1));
            mSelYVariable->appendObjectData(node, flag, errors, settings, sessionId, requester);
        }
        QDomElement format = ZAVXml::createElementOnce(node, getReturnFormatName());
        const QStringList rows = returnRows();
        for (int i = 0; i < rows.size(); ++i) {
            QDomElement record = ZAVXml::createElement(format, QStringLiteral("Record"));
            ZAVXml::appendAttribute(record, QStringLiteral("R"), i + 1);
            // Short rows are padded, but longer ones are not cut, unlike the text of box type 1.
            ZAVXml::appendValue(record, getReturnFieldName(), rows.at(i).leftJustified(qMax(mFieldWidth, 0)));
        }
    }
    return true;
}

// --- limits -------------------------------------------------------------------------------------

bool ZAVTextBox::addedTextPasses(const QString &added) const
{
    if (added.isEmpty() || !mValidator)
        return true;
    QString text = added;
    int position = 0;
    return mValidator->validate(text, position) == QValidator::Acceptable;
}

void ZAVTextBox::showResult(const QString &result, int cursorPosition, bool placeCursor)
{
    QTextDocument *doc = document();
    // The document's signals are blocked because its contentsChange would call the limit slot
    // again from within itself. The highlighter does not hear of the change either, so it is run
    // by hand below.
    const bool blocked = doc->blockSignals(true);
    doc->setPlainText(result);
    if (mHighlighter)
        mHighlighter->rehighlight();
    if (placeCursor) {
        QTextCursor cursor(doc);
        // Clamped, because the remembered position may lie beyond the end of the text that is now
        // shown.
        cursor.setPosition(qBound(0, cursorPosition, doc->characterCount() - 1));
        setTextCursor(cursor);
    }
    doc->blockSignals(blocked);
    viewport()->update();
}

// Runs after the document has already changed, so a rejection means writing the last accepted text
// back. With a field width of 5 and a kept initial text of 7 characters, deleting one gives 6 and
// is taken, while typing one gives 8 and is undone.
void ZAVTextBox::slotContentsChangeSizeOfAll(int xPosition, int, int xCharsAdded)
{
    const QString plain = toPlainText();
    bool rejected = false;
    bool overLimit = plain.size() > mFieldWidth;
    if (mTakingInitialText) {
        if (overLimit)
            ZAVLOG(WARNING, kTextBoxModule) << "TextBox " << objectName() << ": the initial text of " << plain.size()
                                            << " characters is longer than " << mFieldWidth << "; it is kept";
        if (mValidateInput && !addedTextPasses(plain))
            ZAVLOG(WARNING, kTextBoxModule) << "TextBox " << objectName()
                                            << ": the initial text does not pass the validation; it is kept";
    } else {
        // Over the limit only changes that do not lengthen the text are taken, so that a long
        // initial text can be shortened.
        if (overLimit && plain.size() > mShadowText.size())
            rejected = true;
        // Only the inserted part is validated, not the text around it.
        if (!rejected && mValidateInput && xCharsAdded > 0
            && !addedTextPasses(plain.mid(xPosition, xCharsAdded)))
            rejected = true;
    }
    if (rejected) {
        showResult(mShadowText, mLastCursorPosition, true);
        return;
    }
    mLastCursorPosition = textCursor().position();
    // This is the text a later rejection returns to. Blanks for tabs do not change its length,
    // which the next size check compares with.
    mShadowText = tabsToBlanks(plain);
}

// Repeats the change on mShadowText, which keeps soft breaks apart from line ends, then splits
// anew from the changed row on. Both kinds of break show as one line end character, so positions
// in the document and in mShadowText agree. The result is shown in either case: the new rows if
// accepted, the old ones if not.
void ZAVTextBox::slotContentsChangeSizeOfRow(int xPosition, int xCharsRemoved, int xCharsAdded)
{
    if (mShadowText.isEmpty() && xCharsRemoved > 0 && xCharsAdded == 0)
        return;
    const QString plain = toPlainText();
    const int cursor = textCursor().position();
    QString work = mShadowText;
    int position = qBound(0, xPosition, work.size());
    if (xCharsRemoved != 0) {
        int removed = xCharsRemoved;
        // Removing just a soft break would have no effect, since the split below would set it
        // again. The character before it therefore goes too: with "abcd", soft break, "ef",
        // removing the break at 4 starts at 3, takes two characters and leaves "abcef".
        if (removed == 1 && position < work.size() && work.at(position) == rowSeparator() && position > 0) {
            position -= 1;
            removed = 2;
        }
        work.remove(position, removed);
    }
    // Read from the document, which already contains the insertion, and placed into the accepted
    // text at the same position.
    const QString added = plain.mid(xPosition, xCharsAdded);
    if (xCharsAdded != 0)
        work.insert(position, tabsToBlanks(added));

    const QString sep(rowSeparator());
    const QRegExp rowStart(QStringLiteral("%1.*%1|%1|").arg(sep) + QLatin1Char('\n'));
    // The last break of either kind before the change, or -1 if there is none, so that p + 1 is
    // the start of the changed row. The rows above it keep their breaks; from there on the soft
    // breaks are taken out and set anew.
    const int p = rowStart.lastIndexIn(work.left(position));
    QString tail = work.mid(p + 1);
    tail.remove(rowSeparator());
    work = work.left(p + 1);

    // Every soft break that lands before the cursor moves it one place on. The cursor counts
    // in the shown text, where the tail has no soft breaks between the row start and the cursor.
    int shift = 0;
    int oldPosition = p + 1;
    // Takes the tail apart into runs of text and single line ends, so that each paragraph is split
    // by itself and the line ends stay where they are.
    QRegExp rows(QStringLiteral("([^\n]+)|(\n)"));
    int from = 0;
    while ((from = rows.indexIn(tail, from)) >= 0) {
        const int length = rows.matchedLength();
        if (length <= 0)
            break;
        if (!rows.cap(1).isEmpty()) {
            const QStringList pieces = Duravo::getInstance()->splitText(rows.cap(1), mColumnLimit);
            for (int i = 0; i < pieces.size(); ++i) {
                oldPosition += pieces.at(i).size();
                // Example with a column limit of 4: an e typed behind "abcd" puts the cursor at 5.
                // If the split gives "abcd" and "e", the break at 4 lies before the cursor, shift
                // becomes 1 and the cursor goes to 6, behind the e in the second row.
                if (i + 1 < pieces.size() && oldPosition < cursor)
                    ++shift;
            }
            work.append(pieces.join(sep));
        } else if (!rows.cap(2).isEmpty()) {
            work.append(QLatin1Char('\n'));
            oldPosition += 1;
        }
        from += length;
    }

    bool rejected = false;
    // A row limit of 3 allows 2 breaks, hence the comparisons with mRowLimit - 1.
    const int breaks = countRowBreaks(work);
    if (mTakingInitialText) {
        if (mRowLimit > 0 && breaks > mRowLimit - 1)
            ZAVLOG(WARNING, kTextBoxModule) << "TextBox " << objectName() << ": the initial text has "
                                            << breaks + 1 << " rows, more than " << mRowLimit << "; it is kept";
        if (mValidateInput && !addedTextPasses(added))
            ZAVLOG(WARNING, kTextBoxModule) << "TextBox " << objectName()
                                            << ": the initial text does not pass the validation; it is kept";
    } else {
        // Over the row limit only changes that add no row are taken.
        if (mRowLimit > 0 && breaks > mRowLimit - 1 && breaks > countRowBreaks(mShadowText))
            rejected = true;
        if (!rejected && mValidateInput && xCharsAdded != 0 && !addedTextPasses(added))
            rejected = true;
    }

    QString result;
    int newCursor = 0;
    if (rejected) {
        // The document already holds the refused change, so the old text and cursor are shown
        // again.
        result = mShadowText;
        newCursor = mLastCursorPosition;
    } else {
        result = work;
        // Kept before the soft breaks are replaced below; they can be told from line ends only in
        // this copy.
        mShadowText = work;
        newCursor = cursor + shift;
        mLastCursorPosition = newCursor;
    }
    result.replace(rowSeparator(), QLatin1Char('\n'));
    showResult(result, newCursor, !result.isEmpty());
}

// Sets the whole text anew, so a connected limit slot sees the change, and without the leniency
// granted to the initial text.
void ZAVTextBox::slotAppendInLine(QString xString)
{
    setPlainText(toPlainText() + xString);
}

// --- keys and focus -----------------------------------------------------------------------------

void ZAVTextBox::slotCtrlRetPressed()
{
    // Other values of the setting leave the keys without effect. The line end goes in through the
    // document, so that connected limits apply to it.
    if (mStrgEnterShortCut == 1)
        textCursor().insertText(QStringLiteral("\n"));
    else if (mStrgEnterShortCut == 2)
        emit triggerDisplayRequest(ZAVCommonObject::RequestType(0));
}

namespace {

// Modifiers have to match exactly: the keypad's Enter always carries KeypadModifier, while Return
// with Shift or Ctrl is not meant here and takes its normal way.
bool isEnterKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
           || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
}

} // namespace

void ZAVTextBox::keyPressEvent(QKeyEvent *event)
{
    if (isEnterKey(event)) {
        // The press is swallowed, so that QTextEdit inserts no line end; what the key does is
        // decided at its release.
        mEnterPressed = true;
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ZAVTextBox::keyReleaseEvent(QKeyEvent *event)
{
    // Only a release whose press arrived here counts. A key pressed in another widget and released
    // after the focus came here starts nothing.
    if (mEnterPressed && isEnterKey(event)) {
        mEnterPressed = false;
        event->accept();
        if (mEnterShortCut == 2)
            emit triggerDisplayRequest(ZAVCommonObject::RequestType(0));
        else if (mEnterShortCut == 1)
            textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QTextEdit::keyReleaseEvent(event);
}

void ZAVTextBox::slotHighlightCurrentRow()
{
    // Each cursor move is remembered, so that a rejected change can put the cursor back.
    mLastCursorPosition = textCursor().position();
    QList<QTextEdit::ExtraSelection> selections;
    if (!QTextEdit::isReadOnly() && hasFocus()) {
        QTextEdit::ExtraSelection selection;
        const QColor base = palette().color(QPalette::Base);
        selection.format.setBackground(base == QColor(Qt::white) ? QColor(QStringLiteral("#FAFB9C"))
                                                                 : base.lighter(140));
        // Qt paints a full-width selection across the whole row for a cursor that has no
        // selection, which is why the copy's selection is cleared.
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void ZAVTextBox::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // Selects everything only when the focus comes by Tab or Shift+Tab and the host gave no cursor
    // position, which would be lost otherwise.
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) && mSelX < 0
        && mSelectTextOnTab)
        selectAll();
    // Called by hand, as gaining the focus need not move the cursor.
    slotHighlightCurrentRow();
}

void ZAVTextBox::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    setExtraSelections({});
    // A popup such as the context menu takes the focus too; the selection stays then, so that its
    // entries can work on it.
    if (event->reason() != Qt::PopupFocusReason && mSelectTextOnTab) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
}

// --- find ---------------------------------------------------------------------------------------

void ZAVTextBox::initializeFindText(bool xForward)
{
    // The search starts at the end it runs away from, so that it covers the whole text.
    moveCursor(xForward ? QTextCursor::Start : QTextCursor::End);
}

bool ZAVTextBox::findText(const QString &xText, bool xForward, bool &xIsGraphicsEffect)
{
    xIsGraphicsEffect = true;
    const bool found = xForward ? find(xText) : find(xText, QTextDocument::FindBackward);
    // A hit is left selected by find(); after a miss this move drops that selection, so that the
    // last hit does not stay marked.
    if (!found)
        moveCursor(QTextCursor::Left);
    return found;
}

void ZAVTextBox::slotTextChanged()
{
    emit signalTextChanged(toPlainText());
}

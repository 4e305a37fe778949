// Filling a data item from the attributes of its table or tree entry and from the entry's
// children (translatable texts, actions with their arguments, value entries).

#include "zavdataitem.h"

#include "duravo.h"
#include "objectsettings.h"
#include "zavdatavalidator.h"
#include "zavobject.h"
#include "zavxml.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QRegularExpression>
#include <QXmlAttributes>

// QXmlAttributes, which several methods below take as a parameter, is marked deprecated in later
// Qt 5 releases. The push here and the pop on the last line keep the silencing inside this file.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

bool take(QHash<QString, QString> &attributes, const QString &name, QString &value)
{
    // The final true asks for the attribute to be taken out of the hash once it is read. The early
    // returns in applyItemAttributes depend on that, since they test whether the hash has become
    // empty.
    return ZAVXml::getAttribute(name, attributes, value, true);
}

bool take(QHash<QString, QString> &attributes, const QString &name, int &value)
{
    return ZAVXml::getAttribute(name, attributes, value, true);
}

bool take(QHash<QString, QString> &attributes, const QString &name, bool &value)
{
    return ZAVXml::getAttribute(name, attributes, value, true);
}

// The common run-time formats (two-digit day and month, four-digit year, separators that are no
// letters) read without QDate's general parser, which looks up the local time zone on every
// call. Anything else, and text that does not fit, goes to QDate::fromString, so the result is
// always the one it gives.
QDate parseDate(const QString &text, const QString &format)
{
    // -1 means that the field has not been seen yet. It can't be mistaken for a parsed value,
    // because two or four plain digits give 0 or more.
    int day = -1;
    int month = -1;
    int year = -1;
    // With equal lengths, position i in the format is also position i in the text, so one index
    // serves both. An empty format skips the loop and leaves the answer to QDate::fromString.
    bool simple = text.size() == format.size() && !format.isEmpty();
    for (int i = 0; simple && i < format.size();) {
        const QChar f = format.at(i);
        // Counts how often the same format letter repeats. In dd.MM.yyyy the runs are 2, 1, 2, 1
        // and 4 characters long.
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == f)
            ++run;
        if (f == QLatin1Char('d') || f == QLatin1Char('M') || f == QLatin1Char('y')) {
            // Other run lengths mean something else to QDate: a single d allows one digit, ddd is
            // a day name, yy a two-digit year. Those formats are left to the general parser.
            const int wanted = f == QLatin1Char('y') ? 4 : 2;
            if (run != wanted) {
                simple = false;
                break;
            }
            int value = 0;
            for (int k = 0; k < run; ++k) {
                const QChar c = text.at(i + k);
                // The comparison admits ASCII digits alone. QChar::isDigit would also accept
                // digits of other scripts, for which subtracting '0' gives a wrong number.
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    simple = false;
                    break;
                }
                value = value * 10 + (c.unicode() - '0');
            }
            // A reference to the variable this letter fills. If it already holds a value, the
            // format names the same field twice, and the general parser has to decide.
            int &field = f == QLatin1Char('d') ? day : (f == QLatin1Char('M') ? month : year);
            if (field >= 0)
                simple = false;
            // With dd.MM.yyyy and 24.12.2023 the three runs store day 24, month 12 and year 2023.
            field = value;
        } else if (f.isLetter() || f == QLatin1Char('\'') || text.at(i) != f || run != 1) {
            // Reached for other letters such as time fields, for quoted text, for a separator that
            // differs from the text and for a repeated separator.
            simple = false;
        }
        i += run;
    }
    // A format that lacks one of the three fields also ends here, for instance dd.MM, where year
    // is still -1.
    if (!simple || day < 0 || month < 0 || year < 0)
        return QDate::fromString(text, format);
    // A day that does not exist, such as 31.02.2023, makes this constructor return an invalid
    // date, so no range check is needed above.
    return QDate(year, month, day);
}

} // namespace

void ZAVDataItem::applyItemAttributes(QHash<QString, QString> &attributes, int itemTypes, const QString &node,
                                      ObjectSettings *settings, const QString &ns, int column, int textStart,
                                      int textLength, bool selectionColumn)
{
    // Sets or clears one state bit and writes the state word to the column.
    auto setBit = [&](int bit, bool on) {
        // The lambda captures column by reference. Step 3 may change column, and calls made after
        // it then work on the column chosen there.
        int state = getState(column);
        state = on ? (state | bit) : (state & ~bit);
        setState(state, column);
    };

    // 1. Item types (the storage mode follows them).
    mItemTypes = itemTypes;
    setData(column, ItemTypesRole, itemTypes);

    // 2. Field format.
    applyFormatAttribute(attributes, settings, ns, node);
    // applyFormatAttribute fills the item's own fields, and these lines copy them to roles. Both
    // must agree, because setFieldText reads the field types from the role while later steps here
    // use the getters.
    setData(column, FieldTypesRole, int(getFieldTypes()));
    setData(column, MaxSizeRole, getMaxSize());
    setData(column, OriginalSizeRole, getOriginalSize());
    setData(column, DecimalsRole, getDecimalDigitNumber());
    setData(column, EditCodeRole, getEditCode());
    setData(column, FieldTypeSettingsRole, int(getFieldTypeSettings()));
    setData(column, DisplaySizeRole, getDisplaySize());

    // 3. A normal-mode entry stands for its own column.
    if (!perColumn() && column == 0)
        column = mColumn;

    // 4. Only input fields are editable.
    if (!(getFieldTypes() & InputField))
        setReadOnly(true, 0);

    // 5. Read-only entries.
    bool readOnly = false;
    // In per-column mode the short circuit leaves ro unread in the hash, since making the whole
    // entry read-only would affect its other columns too.
    if (!perColumn() && take(attributes, QStringLiteral("ro"), readOnly) && readOnly) {
        setReadOnly(true, 0);
        // Dropping InputField keeps the field types in line with the read-only state, and the role
        // is written again because step 2 stored the old value.
        setFieldTypes(getFieldTypes() & ~InputField);
        setData(column, FieldTypesRole, int(getFieldTypes()));
    }

    // 6. Display row.
    int displayRow = 0;
    if (take(attributes, QStringLiteral("DR"), displayRow))
        setData(column, DisplayRowRole, displayRow);

    // 7. Validator of the field.
    const QString allowedChars = settings ? settings->getAllowedChars() : QString();
    // Steps 4 and 5 must run first, as the editable flag tested here reflects what they set. An
    // existing validator is kept, so a second call for the same item does not replace it or the
    // values added to it.
    if (itemFlags(0).testFlag(Qt::ItemIsEditable) && !mValidator
        && ZAVDataValidator::readValidationAttributes(attributes, getFieldTypes(), !allowedChars.isEmpty())) {
        mValidator = new ZAVDataValidator(attributes, getFieldTypes(), getMaxSize(), getOriginalSize(),
                                          getDecimalDigitNumber(), getEditCode(), allowedChars, nullptr);
    }

    // 8. Selection column.
    if (selectionColumn)
        setBit(SelectionColumn, true);

    // 9. Text.
    QString text;
    if (take(attributes, QStringLiteral("T"), text)) {
        // A textLength of -1 takes the whole text. Otherwise the entry gets its slice of a longer
        // one: start 2 and length 3 turn ABCDEF into CDE.
        if (textLength != -1)
            text = text.mid(textStart, textLength);
        // A leading control character is replaced and not removed, so the text keeps its length
        // and the characters after it keep their positions.
        if (!text.isEmpty() && text.at(0).category() == QChar::Other_Control)
            text[0] = QLatin1Char(' ');
        const bool perLine = itemData(column, Qt::TextAlignmentRole).toInt() == 0x84;
        setFieldText(formatText(text, true, perLine, QLocale::c()), column);
        // A header has to be wide enough for its longest line. With a maximum size of 5 and the
        // text Name, line break, Description, the lines have 4 and 11 characters and the size
        // becomes 11. The size never shrinks here, and SortGroupKey below is fitted to the new
        // value.
        if ((itemTypes & HeaderItem) && !(itemTypes & SubItem)) {
            int maxSize = getMaxSize();
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (const QString &line : lines)
                maxSize = qMax(maxSize, line.length());
            setMaxSize(maxSize);
            setData(column, MaxSizeRole, maxSize);
        }
    }

    // 10. Dates, with or without a text.
    if (getFieldTypes() & DateField) {
        // Sizes from 10 up use the long format and sizes 8 and 9 the short one. Below 8, or
        // without settings, the format stays empty.
        QString format;
        if (getOriginalSize() >= 10)
            format = settings ? settings->getRunTimeDateFormatLong() : QString();
        else if (getOriginalSize() >= 8)
            format = settings ? settings->getRunTimeDateFormatShort() : QString();
        // Works on the text as sliced in step 9, not on the formatted text that was put into the
        // cell. An entry without T has an empty text and so gets a null date.
        const QString simplified = text.simplified();
        const QDate date = simplified.isEmpty() ? QDate() : parseDate(simplified, format);
        setDataValue(date);
        setData(column, DataValueRole, date);
        // An empty text parses to nothing in every way, and a date format without time fields
        // gives the parsed day at midnight: both are known from the data value without parsing
        // again (reading a date-time in local time costs a time-zone lookup per cell).
        static const QRegularExpression timeFields(QStringLiteral("[hHmsazAtz]"));
        const bool derived = simplified.isEmpty() || (date.isValid() && !format.contains(timeFields));
        if (derived && !perColumn()) {
            // The flag marks the date-time as computable from the data value, and a value stored
            // earlier under the role is dropped so that it can't contradict the new date.
            // Per-column mode takes the other branch and stores the date-time.
            mDerivedDateTime = true;
            forget(DateTimeRole);
        } else {
            // Three attempts follow one another: the run-time format, ISO, and finally a date with
            // a two-digit year.
            QDateTime dateTime = QDateTime::fromString(simplified, format);
            if (!dateTime.isValid())
                dateTime = QDateTime::fromString(simplified, Qt::ISODate);
            if (!dateTime.isValid()) {
                // Two-digit years below 60 belong to this century. For 24.12.23 the year is 23, so
                // 20 is inserted at position 6 and 24.12.2023 is parsed. For 24.12.85 the yy
                // format is used, which Qt reads as 1985. The qMax keeps the position valid for
                // texts shorter than two characters.
                const int year = simplified.right(2).toInt();
                if (year < 60) {
                    QString full = simplified;
                    full.insert(qMax(0, full.length() - 2), QStringLiteral("20"));
                    dateTime = QDateTime::fromString(full, QStringLiteral("dd.MM.yyyy"));
                } else {
                    dateTime = QDateTime::fromString(simplified, QStringLiteral("dd.MM.yy"));
                }
            }
            setData(column, DateTimeRole, dateTime);
        }
        setData(column, DateFormatRole, format);
    }

    // 11. A bare vertical header entry still takes one character.
    if (itemTypes == VerticalHeaderItem && getFieldTypes() == NoFieldType && mFunctionCode == 0) {
        setDisplaySize(1);
        setData(column, DisplaySizeRole, 1);
    }

    // 12. From here on the reading ends as soon as every attribute is consumed.
    if (attributes.isEmpty())
        return;

    bool flag = false;
    int number = 0;
    if (take(attributes, QStringLiteral("MDT"), flag)) {
        // An attribute that is present with a false value clears the bit, while a missing one
        // leaves it as it was. The same holds for qm and ast.
        setBit(Marked, flag);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("br"), number)) {
        // Both bits are cleared first so that at most one is set afterwards. 1 means before, 2
        // means after, and another number leaves neither. The sp attribute follows the same
        // scheme.
        setBit(BreakBefore | BreakAfter, false);
        if (number == 1)
            setBit(BreakBefore, true);
        else if (number == 2)
            setBit(BreakAfter, true);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("sp"), number)) {
        setBit(SpaceBefore | SpaceAfter, false);
        if (number == 1)
            setBit(SpaceBefore, true);
        else if (number == 2)
            setBit(SpaceAfter, true);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("qm"), flag)) {
        setBit(QuestionMarkTrigger, flag);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("ast"), flag)) {
        setBit(AsteriskTrigger, flag);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("cop"), number)) {
        QString cellText =
            perColumn() ? cell(column, Qt::DisplayRole).toString() : plain(column, Qt::DisplayRole).toString();
        // cop is the position of a colour code inside the displayed text, which is why step 9 must
        // already have stored that text. With cop 0 and RTotal, the R is cut out, the background
        // turns red and Total is written back. A position outside the text changes nothing.
        if (number >= 0 && number < cellText.length()) {
            const QChar code = cellText.at(number);
            cellText.remove(number, 1);
            applyColorCode(code, column);
            setFieldText(cellText, column);
        }
        if (attributes.isEmpty())
            return;
    }
    QString value;
    if (attributes.contains(QStringLiteral("Values"))) {
        take(attributes, QStringLiteral("Values"), value);
        // A#SEP#B becomes the two entries A and B. An empty attribute leaves an existing list
        // alone, where splitting it would have produced a list with one empty entry.
        if (!value.isEmpty())
            setData(column, ValueListRole, value.split(QStringLiteral("#SEP#")));
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("icSize"), value)) {
        // One number gives a square, so 16 means 16 by 16, and 16#SEP#24 means 16 wide and 24
        // high. With more parts the size stays invalid and is stored that way.
        const QStringList parts = value.split(QStringLiteral("#SEP#"));
        QSize size;
        if (parts.size() == 1)
            size = QSize(parts.at(0).toInt(), parts.at(0).toInt());
        else if (parts.size() == 2)
            size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
        setData(column, IconSizeRole, size);
    }
    // The attribute says visible while the bit says hidden, hence the negation. There is no early
    // return after icSize or icVis, so the scale below is still written when they used up the
    // hash.
    if (take(attributes, QStringLiteral("icVis"), flag))
        setBit(IconHidden, !flag);
    // number still holds whatever an earlier attribute left in it, so it is reset to the default
    // scale that applies when icScale is missing.
    number = 1;
    take(attributes, QStringLiteral("icScale"), number);
    setData(column, IconScaleRole, number);
    if (attributes.isEmpty())
        return;

    if (take(attributes, QStringLiteral("SortGroupKey"), value)) {
        setBit(HasSortGroupKey, true);
        // Keys are padded or cut to the field's maximum size so that they compare position by
        // position. At size 5, AB gets three trailing blanks and ABCDEFG becomes ABCDE.
        setData(column, SortGroupKeyRole, value.leftJustified(getMaxSize(), QLatin1Char(' '), true));
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("TextID"), value)) {
        setData(column, TextIdRole, value);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("ID"), value)) {
        setData(column, IdRole, value);
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("fct"), number)) {
        mFunctionCode = number;
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("ovl"), value)) {
        if (!value.isEmpty()) {
            setBit(HasOverlay, true);
            setData(column, OverlayRole, GetDuravo()->convertToVariantHash(value));
        }
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("frm"), value)) {
        if (!value.isEmpty()) {
            QHash<QString, QVariant> frame = GetDuravo()->convertToVariantHash(value);
            int position = 0;
            const char *sides[] = {"l", "r", "t", "b"};
            for (int i = 0; i < 4; ++i) {
                // Packs the sides into one number beside the single entries: left 1, right 2, top
                // 4, bottom 8. A frame with l and t set to 1 gets position 5.
                if (frame.value(QString::fromLatin1(sides[i])).toString() == QLatin1String("1"))
                    position += 1 << i;
            }
            setBit(Framed, true);
            frame.insert(QStringLiteral("position"), position);
            setData(column, FrameRole, frame);
        }
        if (attributes.isEmpty())
            return;
    }
    if (take(attributes, QStringLiteral("ddclasses"), value)) {
        // Stored at column 0 whichever column is being read, so the classes hold for the entry as
        // a whole.
        setData(0, DragDropClassesRole, value);
        if (attributes.isEmpty())
            return;
    }
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("bgFillState"), QStringLiteral("BC-FS"), QStringLiteral("BC-FL")},
                             attributes, number, true)) {
        // A fill state needs a direction, so orientation 1 is set along with it. The explicit
        // orientation has to be read afterwards, otherwise this default would overwrite it.
        setBit(HasFillState | HasFillOrientation, true);
        setData(column, FillStateRole, number);
        setData(column, FillOrientationRole, 1);
        if (attributes.isEmpty())
            return;
    }
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("bgFillOrientation"), QStringLiteral("BC-FO")}, attributes,
                             number, true)) {
        // Orientations run from 1 to 6, and anything outside falls back to 1.
        if (number < 1 || number > 6)
            number = 1;
        setBit(HasFillOrientation, true);
        setData(column, FillOrientationRole, number);
    }
}

void ZAVDataItem::applyItemCharacters(const QString &node, const QString &characters, ObjectSettings *settings,
                                      const QString &ns, int column)
{
    // applyXMLCharacters has no column parameter, so in per-column mode the target column must be
    // set before the call.
    if (perColumn())
        setCurrentColumn(column);
    applyXMLCharacters(node, characters, settings, ns);
    // The Translated bit makes this happen once per column. Further text for the same column
    // leaves the recorded language untouched.
    if (hasTranslation() && !(getState(column) & Translated)) {
        setState(getState(column) | Translated, column);
        setData(column, LanguageRole, settings ? settings->getLanguage() : QString());
    }
}

void ZAVDataItem::applyTranslationAttributes(const QString &node, const QXmlAttributes &attributes,
                                             ObjectSettings *settings, const QString &ns)
{
    applyXMLAttributes(node, attributes, settings, ns);
}

// Keeps a map from trigger to operation at column 0 and remembers the trigger just read.
// applyArgumentAttributes depends on that memory, so an action must be read before its arguments.
// A second action with the same trigger replaces the first, including arguments already appended
// to it.
void ZAVDataItem::applyActionAttributes(const QString &node, const QXmlAttributes &attributes,
                                        ObjectSettings *settings, const QString &ns)
{
    Q_UNUSED(node)
    Q_UNUSED(settings)
    Q_UNUSED(ns)
    QString operation;
    QString trigger;
    ZAVXml::getAttribute(QStringLiteral("op"), attributes, operation);
    ZAVXml::getAttribute(QStringLiteral("trigger"), attributes, trigger);
    if (operation.isEmpty() && trigger.isEmpty())
        return;
    QHash<QString, QVariant> actions = itemData(0, ActionsRole).toHash();
    actions.insert(trigger, operation);
    setData(0, ActionsRole, actions);
    setData(0, CurrentTriggerRole, trigger);
}

// Appends one argument to the operation of the current trigger. For the operation OPEN, the name
// ID and the value 7 the entry becomes OPEN#ARG#ID=7, and a further argument is added behind it in
// the same form. The separator is therefore what a reader of the action has to split at.
void ZAVDataItem::applyArgumentAttributes(const QString &node, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &ns)
{
    Q_UNUSED(node)
    Q_UNUSED(settings)
    Q_UNUSED(ns)
    QString name;
    QString value;
    ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name);
    ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
    if (name.isEmpty() && value.isEmpty())
        return;
    QHash<QString, QVariant> actions = itemData(0, ActionsRole).toHash();
    const QString trigger = itemData(0, CurrentTriggerRole).toString();
    // Without an operation there is nothing to attach the argument to, so it is dropped.
    if (actions.isEmpty() || actions.value(trigger).toString().isEmpty())
        return;
    actions.insert(trigger, actions.value(trigger).toString() + QStringLiteral("#ARG#") + name
                                + QLatin1Char('=') + value);
    setData(0, ActionsRole, actions);
    QStringList values = itemData(0, ValueListRole).toStringList();
    values.append(trigger);
    setData(0, ValueListRole, values);
    // The validator keeps its own values, so whatever is appended to the list is passed on to it
    // as well. A validator made later does not receive them from here.
    if (mValidator)
        mValidator->addValue(trigger);
}

// Adds one value to the list, brought to the field's width. The format must have been applied
// before, because both the width and the fill character come from it.
void ZAVDataItem::applyValueEntry(const QString &node, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &ns)
{
    Q_UNUSED(node)
    Q_UNUSED(settings)
    Q_UNUSED(ns)
    QString value;
    ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
    const QChar fill = (getFieldTypes() & NumericField) ? QLatin1Char('0') : QLatin1Char(' ');
    // At size 5 a numeric 42 becomes 00042, and in other fields AB gets three leading blanks. The
    // false keeps values that are longer than the field whole.
    value = value.rightJustified(getMaxSize(), fill, false);
    QStringList values = itemData(0, ValueListRole).toStringList();
    values.append(value);
    setData(0, ValueListRole, values);
    if (mValidator)
        mValidator->addValue(value);
}

void ZAVDataItem::setFieldText(const QString &text, int column)
{
    // An item with children takes no text of its own.
    if (childCount() > 0)
        return;
    // The type is read from the column's role because columns of one item can differ in type. For
    // text fields the data value is the text itself, so both change together, also when a colour
    // code is cut out. Other types keep their data value, which for dates is set in step 10.
    if (itemData(column, FieldTypesRole).toInt() & TextField)
        setData(column, DataValueRole, text);
    setData(column, Qt::DisplayRole, text);
}

// Case decides the meaning: the capitals Y, R and G colour the background, their small forms the
// text. B stands for white on black, but b changes the font weight. An unknown code gives black
// text.
void ZAVDataItem::applyColorCode(QChar code, int column)
{
    QColor foreground;
    QColor background;
    switch (code.unicode()) {
    case 'Y':
        background = ZAVObject::getYellowColor(true);
        break;
    case 'R':
        background = Qt::red;
        break;
    case 'G':
        background = Qt::darkGreen;
        break;
    case 'B':
        foreground = Qt::white;
        background = Qt::black;
        break;
    case 'r':
        foreground = Qt::red;
        break;
    case 'y':
        foreground = ZAVObject::getYellowColor(false);
        break;
    case 'g':
        foreground = Qt::darkGreen;
        break;
    case 'b': {
        // Starts from the font the column already has, so family, size and slant survive and the
        // weight alone changes.
        QFont font = itemData(column, Qt::FontRole).value<QFont>();
        font.setWeight(75);
        setData(column, Qt::FontRole, font);
        break;
    }
    default:
        foreground = Qt::black;
        break;
    }
    // A default-constructed QColor is invalid, so a code that names one colour leaves the other
    // role untouched.
    if (foreground.isValid())
        setData(column, Qt::ForegroundRole, foreground);
    if (background.isValid())
        setData(column, Qt::BackgroundRole, background);
}

QT_WARNING_POP

/*
 * Turns the attributes of a screen element into geometry, state, font and colours. The target is
 * the QWidget or QAction that this object also is, found by dynamic_cast, or a tree item once
 * setDataItem has named one; most setters and getters test for the item first.
 * interpretXMLAttributes notes the widget, applies the geometry and ends in
 * interpretCommonAttributes, which collects font and colour changes, lets a display-attribute code
 * override them and writes them at the end. Attributes that are understood leave the hash, so
 * callers can tell what remains.
 */
#include "zavobject.h"

#include "zavdataitemroles.h"
#include "zavobject_p.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QAction>
#include <cstring>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QRegExp>
#include <QSet>
#include <QStyle>
#include <QTextOption>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kSep = QStringLiteral("#SEP#");
// Largest font size a screen may ask for, in points.
constexpr double kMaxPointSize = 500.0;

// The look vocabulary that a table or tree entry reads (the size-policy names are a widget's).
bool carriesEntryLookAttributes(const QHash<QString, QString> &attributes)
{
    // interpretCommonAttributes skips an entry that carries none of these names. A look attribute
    // added there for entries must be added here as well, or an entry that has only the new one
    // would be passed over.
    static const QSet<QString> names = {
        QStringLiteral("v"),   QStringLiteral("en"),  QStringLiteral("i"),   QStringLiteral("da"),
        QStringLiteral("u"),   QStringLiteral("b"),   QStringLiteral("so"),  QStringLiteral("font"),
        QStringLiteral("fs"),  QStringLiteral("bl"),  QStringLiteral("FC"),  QStringLiteral("BC"),
        QStringLiteral("FCL"), QStringLiteral("BCL"), QStringLiteral("FCS"), QStringLiteral("BCS"),
        QStringLiteral("FCT"), QStringLiteral("BCT"), QStringLiteral("css"), QStringLiteral("BS"),
        QStringLiteral("tT"),  QStringLiteral("ld"),  QStringLiteral("a"),   QStringLiteral("al"),
        QStringLiteral("align")};
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (names.contains(it.key()))
            return true;
    }
    return false;
}

bool validSizePolicy(int value)
{
    // The enum values have gaps: 1 is Minimum, but 2 and 6 are no policy at all. A range check
    // would let those through to the cast.
    switch (value) {
    case QSizePolicy::Fixed:
    case QSizePolicy::Minimum:
    case QSizePolicy::Maximum:
    case QSizePolicy::Preferred:
    case QSizePolicy::MinimumExpanding:
    case QSizePolicy::Expanding:
    case QSizePolicy::Ignored:
        return true;
    default:
        return false;
    }
}

// One row of the host's display-attribute codes: the input and the protected characters and
// what they do to the widget.
enum DisplayEffect { Bold = 0x1, Underline = 0x2, Inverse = 0x4, Blink = 0x8, Secret = 0x10, YellowOnBlack = 0x20 };

// A code character is looked up in both strings of a row, and each string may hold several
// characters, so "7c" means either 7 or c. A match in protectedForm also makes the object
// read-only.
struct DisplayCode
{
    const char *input;
    const char *protectedForm;
    int effects;
    const char *color; // a Qt colour name; "#dark" for the dark yellow
};

// The first row that contains the character wins, so a character should appear in one row only.
// Row "d"/"D" for example gives bold and inverse without a colour of its own, which leaves the
// colour attributes of the element in force.
const DisplayCode kDisplayCodes[] = {
    {"a", "A", 0, nullptr},
    {"b", "B", Inverse, nullptr},
    {"7c", "8C", Bold, nullptr},
    {"d", "D", Bold | Inverse, nullptr},
    {"e", "E", Underline, nullptr},
    {"+g", "-G", Bold | Underline, nullptr},
    {"f", "F", Underline | Inverse, nullptr},
    {"9", "0", Blink, nullptr},
    {"h", "H", Secret, nullptr},
    {"i", "I", 0, "red"},
    {"j", "J", Inverse, "red"},
    {"k", "K", Bold, "red"},
    {"l", "L", Bold | Inverse, "red"},
    {"m", "M", Underline, "red"},
    {"n", "N", Underline | Inverse, "red"},
    {"o", "O", Underline | Blink, "red"},
    {"(", ")", 0, "green"},
    {"*", "!", Inverse, "green"},
    {"&", "%", Bold, "green"},
    {"?", ",", Underline, "green"},
    {"_", "/", Underline | Inverse, "green"},
    {".", "|", Underline | Blink, "green"},
    {"p", "P", 0, "cyan"},
    {"q", "Q", Inverse, "cyan"},
    {"t", "T", Underline, "cyan"},
    {"u", "U", Underline | Inverse, "cyan"},
    {"r", "R", 0, "#dark"},
    {"v", "V", Underline, "#dark"},
    {"s", "S", YellowOnBlack | Inverse, nullptr},
    {"w", "W", 0, "magenta"},
    {"x", "X", Inverse, "magenta"},
    {"1", "4", Underline, "magenta"},
    {"2", "5", Underline | Inverse, "magenta"},
    {"y", "Y", 0, "blue"},
    {"z", "Z", Inverse, "blue"},
    {"3", "6", Underline, "blue"},
};

} // namespace

// --- construction ------------------------------------------------------------------------------

ZAVObject::ZAVObject() : d(new ZAVObjectPrivate) {}

ZAVObject::~ZAVObject() = default;

// --- attribute entry points ----------------------------------------------------------------------

int ZAVObject::interpretXMLAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                      const QString &nameSpace)
{
    QHash<QString, QString> hash;
    createAttributeHash(attributes, hash);
    // The work is done on a copy, since QXmlAttributes is constant here; the result is the number
    // of attributes taken out of that copy.
    interpretXMLAttributes(hash, settings, nameSpace);
    return attributes.count() - hash.count();
}

int ZAVObject::interpretXMLAttributes(QHash<QString, QString> &attributes, ObjectSettings *settings,
                                      const QString &)
{
    const int before = attributes.count();
    // The casts are made here and not in the constructor: while ZAVObject is being constructed,
    // the object is not yet a widget for dynamic_cast. They must precede the geometry, which moves
    // d->widget.
    d->widget = dynamic_cast<QWidget *>(this);
    d->object = dynamic_cast<QObject *>(this);

    applyGeometryAttributes(attributes);
    // The common base class takes its attributes out of the hash first; what is left goes on to
    // the look attributes. Both get the object's own session id, not the unnamed third parameter.
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, getSessionID());
    interpretCommonAttributes(attributes, settings, getSessionID(), 0);
    return before - attributes.count();
}

int ZAVObject::interpretCommonAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                         const QString &sessionId)
{
    QHash<QString, QString> hash;
    createAttributeHash(attributes, hash);
    // Unlike interpretXMLAttributes this applies no geometry and does not set d->widget; the look
    // is applied for column 0.
    interpretCommonAttributes(hash, settings, sessionId, 0);
    return attributes.count() - hash.count();
}

void ZAVObject::applyGeometryAttributes(QHash<QString, QString> &attributes)
{
    // Screen positions count from 1, the stored rectangle from 0, hence the - 1: "x" 5 gives a
    // left edge of 4. Attributes that are missing leave their part of the rectangle as it was. The
    // rectangle is kept in the units of the screen, cells or pixels.
    QRectF &g = d->geometry;
    double value = 0.0;
    if (ZAVXml::getAttribute(QStringLiteral("x"), attributes, value, true))
        g.moveLeft(value - 1);
    if (ZAVXml::getAttribute(QStringLiteral("y"), attributes, value, true))
        g.moveTop(value - 1);
    if (ZAVXml::getAttribute(QStringLiteral("w"), attributes, value, true))
        g.setWidth(value);
    if (ZAVXml::getAttribute(QStringLiteral("h"), attributes, value, true))
        g.setHeight(value);
    // The edges come in pairs and the first must be read first, because the second turns into a
    // size relative to it. "hl" 3 and "hr" 12 give left 2 and width 12 - 2 = 10, which covers
    // columns 3 to 12 inclusive. "vt" and "vb" do the same for rows.
    if (ZAVXml::getAttribute(QStringLiteral("hl"), attributes, value, true))
        g.setLeft(value - 1);
    if (ZAVXml::getAttribute(QStringLiteral("hr"), attributes, value, true))
        g.setWidth(value - g.left());
    if (ZAVXml::getAttribute(QStringLiteral("vt"), attributes, value, true))
        g.setTop(value - 1);
    if (ZAVXml::getAttribute(QStringLiteral("vb"), attributes, value, true))
        g.setHeight(value - g.top());

    QString unit;
    // Only "px" switches to pixels; any other text leaves the unit unchanged. The attribute leaves
    // the hash either way.
    if (ZAVXml::getAttribute(QStringLiteral("pt"), attributes, unit, true) && unit == QLatin1String("px"))
        d->positionUnit = PixelUnit;

    // Only pixel geometry is applied to the widget here. In other units the rectangle is just
    // stored and can be read through getGeometry.
    if (d->positionUnit == PixelUnit && d->widget) {
        // A broken screen may carry numbers no widget can take; they are not turned into ints.
        const double limit = QWIDGETSIZE_MAX;
        if (qAbs(g.left()) > limit || qAbs(g.top()) > limit || qAbs(g.width()) > limit || qAbs(g.height()) > limit) {
            DURAVOLOG(WARNING) << "Widget " << d->widget->objectName() << " keeps its place: geometry out of range";
            return;
        }
        // A negative height is no usable size, so the widget is moved and keeps the size it has.
        if (g.height() < 0)
            d->widget->move(qRound(g.left()), qRound(g.top()));
        else
            d->widget->setGeometry(g.toRect());
    }
}

void ZAVObject::interpretCommonAttributes(QHash<QString, QString> &attributes, ObjectSettings *settings,
                                          const QString &, int column)
{
    // Most entries of a host tree or table carry a text and an id only: without a look attribute,
    // an inverse cell or a pending blink nothing below would change the entry.
    if (d->dataItem && !d->states.testFlag(BlinkState) && !carriesEntryLookAttributes(attributes)
        && !d->cellValue(0, ZAVDataItemRoles::InverseRole).toBool())
        return;

    QFont font = getFont(true, 0);
    // Font attributes collect in the local copy, and this flag records that one of them was
    // present. Without it no font is written, and the widget goes on following its inherited font.
    bool fontChanged = false;
    QColor foreground;
    QColor background;
    // In these three pairs index 0 belongs to the foreground and index 1 to the background. They
    // are handed to applyColors whether or not the screen set them, so the initial values are its
    // defaults.
    int lightness[2] = {0, 0};
    int saturation[2] = {255, 255};
    int alpha[2] = {255, 255};
    QString styleSheet;
    int brushStyle = 1;
    QString displayAttribute;

    bool flag = false;
    int number = 0;
    QString text;

    // When the settings ask for inactive objects, "v" and "en" are not read: they change nothing
    // and stay in the hash. Without settings they are read.
    const bool readActivity = !settings || !settings->getCreateAlwaysInactiveObjects();
    if (readActivity) {
        if (ZAVXml::getAttribute(QStringLiteral("v"), attributes, flag, true))
            setObjectVisible(flag);
        if (ZAVXml::getAttribute(QStringLiteral("en"), attributes, flag, true))
            setObjectEnabled(flag);
    }
    // A group box's title and frame follow its enabled state only after a fresh polish.
    if (d->widget && getNodeName() == QLatin1String("GroupBox")) {
        d->widget->style()->unpolish(d->widget);
        d->widget->style()->polish(d->widget);
    }
    if (ZAVXml::getAttribute(QStringLiteral("i"), attributes, flag, true))
        setInverse(flag);
    if (ZAVXml::getAttribute(QStringLiteral("da"), attributes, text, true))
        displayAttribute = text.trimmed();
    if (ZAVXml::getAttribute(QStringLiteral("u"), attributes, flag, true)) {
        font.setUnderline(flag);
        fontChanged = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("b"), attributes, flag, true)) {
        // 75 and 50 are the bold and normal weights on Qt 5's scale; fontRule writes "bold" for
        // weights above 50, so the two places must agree.
        font.setWeight(flag ? 75 : 50);
        fontChanged = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("so"), attributes, flag, true)) {
        font.setStrikeOut(flag);
        fontChanged = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("font"), attributes, text, true)) {
        font.setFamily(text);
        fontChanged = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("fs"), attributes, text, true)) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (ok) {
            static const QRegExp relative(QStringLiteral("[+-]{1}[0-9]+"));
            // A signed number is relative to the current size: on a 10 point font "+2" gives 12
            // and "-3" gives 7, while a plain "12" sets 12. "-20" would give -10 and is dropped by
            // the check below.
            const double newSize = text.contains(relative) ? getFont(false, 0).pointSizeF() + size : size;
            // A size the font cannot take (zero or below, or beyond any screen) leaves the font.
            if (newSize > 0 && newSize <= kMaxPointSize) {
                font.setPointSizeF(newSize);
                fontChanged = true;
            }
        }
    }
    if (ZAVXml::getAttribute(QStringLiteral("bl"), attributes, flag, true) && flag)
        d->states |= BlinkState;
    ZAVXml::getAttribute(QStringLiteral("FC"), attributes, foreground, true);
    ZAVXml::getAttribute(QStringLiteral("BC"), attributes, background, true);
    ZAVXml::getAttribute(QStringLiteral("FCL"), attributes, lightness[0], true);
    ZAVXml::getAttribute(QStringLiteral("BCL"), attributes, lightness[1], true);
    ZAVXml::getAttribute(QStringLiteral("FCS"), attributes, saturation[0], true);
    ZAVXml::getAttribute(QStringLiteral("BCS"), attributes, saturation[1], true);
    ZAVXml::getAttribute(QStringLiteral("FCT"), attributes, alpha[0], true);
    ZAVXml::getAttribute(QStringLiteral("BCT"), attributes, alpha[1], true);
    ZAVXml::getAttribute(QStringLiteral("css"), attributes, styleSheet, true);
    // Cells take the plain pattern styles only; gradients and textures need more than a colour.
    if (ZAVXml::getAttribute(QStringLiteral("BS"), attributes, brushStyle, true)
        && (brushStyle < Qt::NoBrush || brushStyle > Qt::DiagCrossPattern))
        brushStyle = Qt::SolidPattern;
    if (ZAVXml::getAttribute(QStringLiteral("tT"), attributes, text, true))
        setToolTip(text);
    // The range check comes before the cast, so a number outside the enum never becomes a
    // direction; it is dropped.
    if (ZAVXml::getAttribute(QStringLiteral("ld"), attributes, number, true) && number >= Qt::LeftToRight
        && number <= Qt::LayoutDirectionAuto)
        setLayoutDirection(static_cast<Qt::LayoutDirection>(number));
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("a"), QStringLiteral("al"), QStringLiteral("align")},
                             attributes, text, true)) {
        // A horizontal keyword replaces the whole alignment, a vertical one is added to it, so the
        // horizontal one has to come first: "r#SEP#vc" gives right and vertically centred. Unknown
        // keywords are ignored, and with a vertical keyword alone the present alignment is the
        // base.
        Qt::Alignment alignment = getAlignment(column);
        const QStringList keywords = text.split(kSep);
        for (const QString &keyword : keywords) {
            if (keyword == QLatin1String("c") || keyword == QLatin1String("center") || keyword == QLatin1String("hc"))
                alignment = Qt::AlignHCenter;
            else if (keyword == QLatin1String("l"))
                alignment = Qt::AlignLeft;
            else if (keyword == QLatin1String("r") || keyword == QLatin1String("right"))
                alignment = Qt::AlignRight;
            else if (keyword == QLatin1String("vc"))
                alignment |= Qt::AlignVCenter;
            else if (keyword == QLatin1String("t"))
                alignment |= Qt::AlignTop;
            else if (keyword == QLatin1String("b"))
                alignment |= Qt::AlignBottom;
        }
        setAlignment(alignment, column);
    }
    // A tree item has no size of its own to set, so for an item these attributes are not read and
    // stay in the hash.
    if (!d->dataItem) {
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("vSP"), QStringLiteral("vSizePol")}, attributes, number,
                                 true)
            && validSizePolicy(number))
            setSizePolicy(Qt::Vertical, static_cast<QSizePolicy::Policy>(number));
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("hSP"), QStringLiteral("hSizePol")}, attributes, number,
                                 true)
            && validSizePolicy(number))
            setSizePolicy(Qt::Horizontal, static_cast<QSizePolicy::Policy>(number));
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("minW"), QStringLiteral("minWidth")}, attributes, number,
                                 true))
            setMinimumWidth(number);
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("minH"), QStringLiteral("minHeight")}, attributes,
                                 number, true))
            setMinimumHeight(number);
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("maxW"), QStringLiteral("maxWidth")}, attributes, number,
                                 true))
            setMaximumWidth(number);
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("maxH"), QStringLiteral("maxHeight")}, attributes,
                                 number, true))
            setMaximumHeight(number);
    }

    // Runs after the single attributes, so the code wins: a blue "FC" together with code "i" ends
    // up red. It must also come before applyFont and applyColors, which write the font and colours
    // it may change here.
    if (!displayAttribute.isEmpty())
        applyDisplayAttribute(displayAttribute, font, fontChanged, foreground, background);
    // A widget gets its font rule and its colour rules in one style-sheet change: every change
    // of a style sheet parses and polishes it again, which is most of a widget's build time.
    const bool widgetFont = fontChanged && d->widget && !d->dataItem;
    if (fontChanged && !widgetFont)
        applyFont(font, column);
    applyColors(foreground, background, styleSheet, brushStyle, lightness, saturation, alpha, column);

    if (widgetFont) {
        // The leading blank is the same one that applyFont puts before its rule. Both use the key
        // "font", so whichever runs later replaces the earlier font rule instead of adding a
        // second one.
        QHash<QString, QString> rules{{QStringLiteral("font"), QLatin1Char(' ') + fontRule(font)}};
        if (!styleSheet.isEmpty())
            rules.insert(QStringLiteral("append"), styleSheet);
        replaceOwnStyleSheets(rules);
        // The font is also set on the widget itself, since getFont reads it from there, among
        // other things as the base of a relative "fs".
        d->widget->setFont(font);
    } else if (!styleSheet.isEmpty()) {
        appendStyleSheet(styleSheet);
    } else if (d->widget && !d->dataItem && getNodeName() == QLatin1String("GroupBox")) {
        // The group box needs a fresh polish to show a changed enabled state.
        d->widget->style()->unpolish(d->widget);
        d->widget->style()->polish(d->widget);
    }
}

void ZAVObject::applyDisplayAttribute(const QString &code, QFont &font, bool &fontChanged, QColor &foreground,
                                      QColor &background)
{
    // Only the first character counts, and the caller guarantees that there is one.
    const QChar first = code.at(0);
    // Keeps the narrowing to char lossless and shuts out the zero character, for which strchr
    // would find the terminator of the first row's string and so report a match.
    if (first.unicode() < '!' || first.unicode() > '|')
        return;
    const char c = static_cast<char>(first.unicode());
    const DisplayCode *row = nullptr;
    bool protectedForm = false;
    // "7" is found in the input string of row "7c"/"8C" and gives bold; "8" is found in the
    // protected string of the same row and gives bold plus read-only. A character in no row
    // changes nothing.
    for (const DisplayCode &candidate : kDisplayCodes) {
        if (std::strchr(candidate.input, c)) {
            row = &candidate;
            break;
        }
        if (std::strchr(candidate.protectedForm, c)) {
            row = &candidate;
            protectedForm = true;
            break;
        }
    }
    if (!row)
        return;

    if (protectedForm)
        setReadOnly(true);
    if (row->color) {
        // "#dark" is a marker, not a colour name that QColor could read, so it is compared first
        // and replaced by the darker yellow.
        foreground = qstrcmp(row->color, "#dark") == 0 ? getYellowColor(false) : QColor(QLatin1String(row->color));
    }
    if (row->effects & YellowOnBlack) {
        foreground = QColor(Qt::yellow);
        background = QColor(Qt::black);
    }
    if (row->effects & Bold) {
        font.setWeight(75);
        fontChanged = true;
    }
    if (row->effects & Underline) {
        // Input fields would underline their whole frame; they keep the plain font.
        const bool inputField = d->widget
                                && (qobject_cast<QLineEdit *>(d->widget) || qobject_cast<QComboBox *>(d->widget));
        if (!inputField)
            font.setUnderline(true);
        // Set for input fields as well, so the font is still written for them, just without the
        // underline from this code.
        fontChanged = true;
    }
    if (row->effects & Inverse)
        setInverse(true);
    if (row->effects & Blink)
        d->states |= BlinkState;
    if (row->effects & Secret) {
        // A protected secret field takes no input and is hidden altogether. An input field must
        // stay usable, so setSecret masks it where it can.
        if (protectedForm)
            setObjectVisible(false);
        else
            setSecret(true);
    }
}

// --- state ---------------------------------------------------------------------------------------

void ZAVObject::setObjectVisible(const bool &visible)
{
    if (d->dataItem) {
        // The item stores the opposite value, hidden instead of visible, in the column given to
        // setDataItem.
        d->dataItem->setData(d->dataItemColumn, ZAVDataItemRoles::HiddenRole, !visible);
        return;
    }
    // d->widget is empty until interpretXMLAttributes has run; the cast covers calls made before
    // that.
    QWidget *widget = d->widget ? d->widget : dynamic_cast<QWidget *>(this);
    if (widget) {
        widget->setVisible(visible);
        return;
    }
    if (auto *action = dynamic_cast<QAction *>(this))
        action->setVisible(visible);
}

bool ZAVObject::isObjectVisible() const
{
    if (d->dataItem)
        return !d->cellValue(d->dataItemColumn, ZAVDataItemRoles::HiddenRole).toBool();
    // Qt reports a widget as not visible while one of its parents is hidden, so the answer can
    // differ from the last value given to setObjectVisible.
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->isVisible();
    if (const auto *action = dynamic_cast<const QAction *>(this))
        return action->isVisible();
    return true;
}

void ZAVObject::setObjectEnabled(const bool &enabled)
{
    if (d->dataItem) {
        // Enabling an item also makes it editable, so a read-only state has to be set afterwards.
        // interpretCommonAttributes keeps that order: "en" is read first, and a protected display
        // code removes the editable flag later.
        Qt::ItemFlags flags = d->dataItem->flags();
        if (enabled)
            flags |= Qt::ItemIsEnabled | Qt::ItemIsEditable;
        else
            flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsEditable);
        d->dataItem->setFlags(flags);
        return;
    }
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setEnabled(enabled);
    else if (auto *action = dynamic_cast<QAction *>(this))
        action->setEnabled(enabled);
}

bool ZAVObject::isObjectEnabled() const
{
    if (d->dataItem)
        return true;
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->isEnabled();
    if (const auto *action = dynamic_cast<const QAction *>(this))
        return action->isEnabled();
    return true;
}

void ZAVObject::setReadOnly(const bool &readOnly)
{
    if (d->dataItem) {
        Qt::ItemFlags flags = d->dataItem->flags();
        // For an item, read-only is the absence of the editable flag; isReadOnly reads the same
        // flag back.
        d->dataItem->setFlags(readOnly ? flags & ~Qt::ItemIsEditable : flags | Qt::ItemIsEditable);
        return;
    }
    // For anything but an item only the state flag changes here; the Qt widget itself is not
    // touched.
    if (readOnly)
        d->states |= ReadOnlyState;
    else
        d->states &= ~StateFlags(ReadOnlyState);
}

bool ZAVObject::isReadOnly() const
{
    if (d->dataItem)
        return !d->dataItem->flags().testFlag(Qt::ItemIsEditable);
    return d->states.testFlag(ReadOnlyState);
}

void ZAVObject::setInverse(const bool &inverse)
{
    if (d->dataItem) {
        // Inverse is kept in column 0 whatever column the object stands for. isInverse and the
        // early exit of interpretCommonAttributes read it from there, so the three must stay on
        // the same column.
        d->dataItem->setData(0, ZAVDataItemRoles::InverseRole, inverse);
        return;
    }
    if (inverse)
        d->states |= InverseState;
    else
        d->states &= ~StateFlags(InverseState);
}

bool ZAVObject::isInverse() const
{
    if (d->dataItem)
        return d->cellValue(0, ZAVDataItemRoles::InverseRole).toBool();
    return d->states.testFlag(InverseState);
}

void ZAVObject::setSecret(const bool &secret)
{
    if (!d->dataItem) {
        if (auto *edit = dynamic_cast<QLineEdit *>(this)) {
            // Only a line edit that accepts input is masked, and both read-only marks are checked:
            // the host's state flag and the one of Qt. Anything else falls through and is hidden
            // when secret, and shown again when not.
            if (!isReadOnly() && !edit->isReadOnly()) {
                edit->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
                return;
            }
        }
    }
    setObjectVisible(!secret);
}

void ZAVObject::setAlignment(Qt::Alignment alignment, int column)
{
    if (d->dataItem) {
        d->dataItem->setData(column, Qt::TextAlignmentRole, int(alignment));
        return;
    }
    if (auto *object = dynamic_cast<QObject *>(this))
        object->setProperty("alignment", int(alignment));
}

Qt::Alignment ZAVObject::getAlignment(int column) const
{
    if (d->dataItem)
        return Qt::Alignment(d->dataItem->data(column, Qt::TextAlignmentRole).toInt());
    if (const auto *object = dynamic_cast<const QObject *>(this)) {
        // An invalid value means that the object has no such property, neither declared nor
        // dynamic; the left and top default then applies.
        const QVariant value = object->property("alignment");
        if (value.isValid())
            return Qt::Alignment(value.toInt());
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

void ZAVObject::setToolTip(const QString &toolTip)
{
    if (d->dataItem) {
        d->dataItem->setData(d->dataItemColumn, Qt::ToolTipRole, toolTip);
        return;
    }
    // A blank text leaves the widget's tool tip as it is, so this call cannot clear one. An item,
    // handled above, stores the text unchanged, blank or not.
    if (toolTip.simplified().isEmpty())
        return;
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setToolTip(toolTip.trimmed());
    else if (auto *action = dynamic_cast<QAction *>(this))
        action->setToolTip(toolTip.trimmed());
}

void ZAVObject::setLayoutDirection(const Qt::LayoutDirection &direction)
{
    if (d->dataItem) {
        d->dataItem->setData(d->dataItemColumn, ZAVDataItemRoles::LayoutDirectionRole, int(direction));
        return;
    }
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setLayoutDirection(direction);
}

Qt::LayoutDirection ZAVObject::getLayoutDirection() const
{
    // An item without a stored direction yields 0, which is Qt::LeftToRight.
    if (d->dataItem)
        return Qt::LayoutDirection(
            d->cellValue(d->dataItemColumn, ZAVDataItemRoles::LayoutDirectionRole).toInt());
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->layoutDirection();
    return Qt::LeftToRight;
}

void ZAVObject::setSizePolicy(const Qt::Orientation &orientation, const QSizePolicy::Policy &policy)
{
    auto *widget = dynamic_cast<QWidget *>(this);
    if (!widget || d->dataItem)
        return;
    // The policy is read, changed in one direction and written back, so the other direction and
    // the stretch factors survive.
    QSizePolicy sizePolicy = widget->sizePolicy();
    if (orientation == Qt::Horizontal)
        sizePolicy.setHorizontalPolicy(policy);
    else
        sizePolicy.setVerticalPolicy(policy);
    widget->setSizePolicy(sizePolicy);
}

void ZAVObject::setMinimumWidth(const int &width)
{
    // This and the next three setters send the screen's number through convertPixelDimensions
    // before the widget gets it; pixel geometry in applyGeometryAttributes is used without that
    // step.
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setMinimumWidth(GetDuravo()->convertPixelDimensions(width));
}

void ZAVObject::setMinimumHeight(const int &height)
{
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setMinimumHeight(GetDuravo()->convertPixelDimensions(height));
}

void ZAVObject::setMaximumWidth(const int &width)
{
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setMaximumWidth(GetDuravo()->convertPixelDimensions(width));
}

void ZAVObject::setMaximumHeight(const int &height)
{
    if (auto *widget = dynamic_cast<QWidget *>(this))
        widget->setMaximumHeight(GetDuravo()->convertPixelDimensions(height));
}

QFont ZAVObject::getFont(bool widgetFont, int column) const
{
    // With widgetFont set the item is passed over and the object's own widget font is returned.
    // The relative "fs" asks with false, so an entry's size grows from the entry's font in the
    // given column.
    if (d->dataItem && !widgetFont)
        return d->dataItem->font(column);
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->font();
    return QFont();
}

void ZAVObject::applyFont(const QFont &font, int column)
{
    if (d->dataItem) {
        d->dataItem->setData(column, Qt::FontRole, font);
        return;
    }
    auto *widget = dynamic_cast<QWidget *>(this);
    if (!widget)
        return;
    // Notes the widget, so that applyFont also works for objects whose attributes never went
    // through interpretXMLAttributes.
    d->widget = widget;
    replaceOwnStyleSheet(QStringLiteral("font"), QLatin1Char(' ') + fontRule(font));
    widget->setFont(font);
}

QString ZAVObject::fontRule(const QFont &font) const
{
    // A bold, underlined 10 point Courier on a ZAVLabel gives .ZAVLabel{font: bold 10pt "Courier";
    // text-decoration: underline; }. The selector with a dot matches exactly this class and not
    // classes derived from it. All values go into one arg call, so a percent sign in a font name
    // is not taken for a placeholder.
    return QStringLiteral(".%1{font: %2%3%4pt \"%5\"; %6%7}")
        .arg(styleClassName(), font.weight() > 50 ? QStringLiteral("bold ") : QString(),
             font.style() != QFont::StyleNormal ? QStringLiteral("italic ") : QString(),
             QString::number(font.pointSizeF(), 'g'), font.family(),
             font.underline() ? QStringLiteral("text-decoration: underline; ") : QString(),
             font.strikeOut() ? QStringLiteral("text-decoration: line-through; ") : QString());
}

QPalette ZAVObject::getPalette() const
{
    if (d->dataItem) {
        // An item has no palette; it uses that of the tree it is shown in, and an item not yet in
        // a tree gets the default palette.
        if (QTreeWidget *view = d->dataItem->treeWidget())
            return view->palette();
        return QPalette();
    }
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->palette();
    return QPalette();
}

QString ZAVObject::getStyleSheet() const
{
    if (d->dataItem)
        return QString();
    if (const auto *widget = dynamic_cast<const QWidget *>(this))
        return widget->styleSheet();
    return QString();
}

QRectF ZAVObject::getGeometry() const
{
    return d->geometry;
}

void ZAVObject::setGeometry(const QRectF &geometry)
{
    // Just stores the rectangle, counted from 0 as in applyGeometryAttributes; the widget does not
    // move.
    d->geometry = geometry;
}

int ZAVObject::getPositionUnit() const
{
    return d->positionUnit;
}

ZAVObject::StateFlags ZAVObject::getStateFlags() const
{
    return d->states;
}

void ZAVObject::setDataItem(QTreeWidgetItem *item, int column)
{
    // From here on most setters and getters work on the item instead of the widget. Passing null
    // returns to the widget and resets the column to 0. The item must outlive this link, because
    // the pointer is used without a further check.
    d->dataItem = item;
    d->dataItemColumn = item ? column : 0;
}

QTreeWidgetItem *ZAVObject::getDataItem() const
{
    return d->dataItem;
}

QWidget *ZAVObject::getWidget() const
{
    return d->widget;
}

QObject *ZAVObject::getObject() const
{
    return d->object;
}

int ZAVObject::checkFocusTarget(const QString &name, Qt::FocusReason &reason)
{
    QWidget *widget = d->widget ? d->widget : dynamic_cast<QWidget *>(this);
    if (!widget)
        return 0;
    // 1 means that the object carries the wanted name, 2 that its "setFocus" property asks for the
    // focus, 0 neither. The name is tested first and wins when both hold; reason is changed only
    // when the answer is not 0.
    int answer = 0;
    if (!name.isEmpty() && name == widget->objectName())
        answer = 1;
    else if (widget->property("setFocus").toBool())
        answer = 2;
    if (answer)
        reason = Qt::TabFocusReason;
    return answer;
}

bool ZAVObject::connectToObject(QObject *sender, const char *signal, const char *slot)
{
    auto *self = dynamic_cast<QObject *>(this);
    if (!sender || !self || !signal || !slot)
        return false;
    // The signatures are plain text such as "clicked()". The SIGNAL and SLOT macros put a digit in
    // front, with which the lookup would fail. Normalizing removes differences in blanks and const
    // references before the search.
    const int signalIndex = sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal));
    const int slotIndex = self->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot));
    if (signalIndex < 0 || slotIndex < 0)
        return false;
    // With a unique connection a repeated call makes no second link; the connection it returns is
    // then invalid, so this method answers false although the first link is still there.
    return QObject::connect(sender, sender->metaObject()->method(signalIndex), self,
                            self->metaObject()->method(slotIndex), Qt::UniqueConnection);
}

void ZAVObject::drawRotatedText(QPainter *painter, const QRectF &rect, const QString &text,
                                const QTextOption &option)
{
    if (!painter)
        return;
    painter->save();
    // The origin moves to the centre of the rectangle before the turn, so the text stays inside it
    // and reads from bottom to top. A rectangle 20 wide and 100 high becomes (-50, -10, 100, 20)
    // in the turned coordinates, leaving 100 pixels for the line of text. save and restore keep
    // the caller's painter unchanged.
    const QPointF center = rect.center();
    painter->translate(center);
    painter->rotate(-90);
    // The rectangle turned by +90 degrees around its centre: width and height swap.
    const QRectF turned(-rect.height() / 2.0, -rect.width() / 2.0, rect.height(), rect.width());
    painter->drawText(turned, text, option);
    painter->restore();
}

QString ZAVObject::styleClassName() const
{
    if (const auto *object = dynamic_cast<const QObject *>(this))
        return QString::fromLatin1(object->metaObject()->className());
    return QString();
}

QT_WARNING_POP

/*
 * Parses a fixed description, turns its record section into a tree of bound items, and answers
 * prompts from scripted queues. buildTree binds the model's root and walks the elements depth
 * first: kindOf derives the kind, makeBoundItem copies the attributes into columns, and an item is
 * inserted before its own children are built. RecordingPrompt is independent of the tree and keeps
 * two separate queues, one for buttons and one for indexes.
 */
#include "recordfixtures.h"

namespace RecordFixtures {

// Gaps in the text matter as much as its values, since makeBoundItem leaves several columns unset
// when an attribute is missing. NOTE, for example, has no positions and a size of -1.
const char *const kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<Display Name="DSP01">
 <Records>
  <SubDisplay Name="MAIN" comment="main screen">
   <Format Name="CTL01" type="CTL" LVLCHK="" lengthIn="0" lengthOut="0" comment="control">
    <Indicator Name="IN30" ioType="O" posOut="1" posIn="0" simulation="1" type="A" function="SFLDSP" fmt="SFL01" comment="shows the subfile" LVLCHK=""/>
    <Indicator Name="IN99" ioType="B" posOut="2" posIn="1" simulation="0" type="A"/>
   </Format>
   <Format Name="SFL01" type="SFL" SFLCTLFMT="CTL01" lengthIn="0" lengthOut="0" SFLNXTCHG="IN31" SFLNXTCHGPOS="1" sendMode="default" SFLDSPPOS="1" SFLCLRPOS="0" LVLCHK="">
    <Indicator Name="IN31" ioType="O" posOut="1" type="A" function="SFLNXTCHG" fmt="SFL01"/>
    <Variable Name="CUSTNO" ioType="B" posOut="2" posIn="1" simulation="12" type="N" size="9" decs="2" refTable="CUSTOMER" refField="CUSTNO" orgType="A" orgSize="7" chgSize="+2" orgDecs="0" chgDecs="=2"/>
    <Variable Name="NOTE" ioType="B" type="A" varl="1" size="-1"/>
    <DspAttr Name="DA01" ioType="O" posOut="11" size="1" simulation=" "/>
   </Format>
   <Format Name="FMT01" lengthIn="0" lengthOut="0" LVLCHK="">
    <Variable Name="TEXT" ioType="I" posIn="1" type="U" size="20" simulation="hello"/>
    <Variable Name="AMOUNT" ioType="O" posOut="1" type="N" size="7" decs="2" simulation="-3.5"/>
   </Format>
  </SubDisplay>
  <Wrapper>
   <SubDisplay Name="POPUP">
    <Format Name="FMT02" lengthIn="0" lengthOut="0">
     <Variable Name="FIELD1" ioType="B" type="A" size="10"/>
     <Variable Name="field2" ioType="B" type="A" size="10"/>
    </Format>
    <Format Name="FMT10"/>
    <Format Name="FMT100"/>
   </SubDisplay>
  </Wrapper>
 </Records>
 <fileXSLtoTC><xsl:stylesheet version="1.0"/></fileXSLtoTC>
 <fileXSLfromTC><xsl:stylesheet version="1.0"/></fileXSLfromTC>
</Display>
)";

// Parses the text anew on each call. Copies of a QDomDocument share their nodes, so a test that
// edits a shared one would change it for the others.
QDomDocument description()
{
    QDomDocument document;
    document.setContent(QByteArray(kDescription));
    return document;
}

// Adds up flags from the tag, the direction and, for variables, the data type. CUSTNO (ioType B,
// type N, refTable CUSTOMER) becomes Variable, Input, Output, Numeric and Referenced. An unknown
// tag returns before a flag is added, which is what buildBelow tests for.
ZAVTreeRecordItem::RecordType kindOf(const QDomElement &element)
{
    using R = ZAVTreeRecordItem;
    R::RecordType kind;
    const QString tag = element.tagName();
    if (tag == QLatin1String("SubDisplay"))
        return R::SubDisplay;
    if (tag == QLatin1String("Format")) {
        kind = R::Format;
        const QString type = element.attribute(QStringLiteral("type"));
        if (type == QLatin1String("SFL"))
            kind |= R::Sfl;
        else if (type == QLatin1String("CTL") || type == QLatin1String("SFLCTL"))
            kind |= R::Ctl;
        return kind;
    }
    if (tag == QLatin1String("Indicator"))
        kind = R::Indicator;
    else if (tag == QLatin1String("DspAttr"))
        kind = R::DspAttr;
    else if (tag == QLatin1String("Variable"))
        kind = R::Variable;
    else
        return kind;
    // H counts as both directions, just like B. Without a known ioType no direction is added.
    const QString io = element.attribute(QStringLiteral("ioType"));
    if (io == QLatin1String("B") || io == QLatin1String("H"))
        kind |= R::Input | R::Output;
    else if (io == QLatin1String("I"))
        kind |= R::Input;
    else if (io == QLatin1String("O"))
        kind |= R::Output;
    // The type attribute counts for variables alone: IN30 has type A too, but becomes just
    // Indicator and Output.
    if (tag == QLatin1String("Variable")) {
        const QString type = element.attribute(QStringLiteral("type"));
        if (type == QLatin1String("N") || type == QLatin1String("numeric"))
            kind |= R::Numeric;
        else if (type == QLatin1String("U") || type == QLatin1String("G"))
            kind |= R::Unicode;
        else
            kind |= R::Alpha;
        if (element.attribute(QStringLiteral("varl")) == QLatin1String("1"))
            kind |= R::Varlength;
        // One of the two attributes is enough, and blanks alone do not make a field referenced.
        if (!element.attribute(QStringLiteral("refTable")).trimmed().isEmpty()
            || !element.attribute(QStringLiteral("refField")).trimmed().isEmpty())
            kind |= R::Referenced;
    }
    return kind;
}

// The kind decides how the attributes are read, so it should be the one kindOf gives for the same
// element.
ZAVTreeRecordItem *makeBoundItem(const QDomElement &element, ZAVTreeRecordItem::RecordType kind)
{
    auto *item = new ZAVTreeRecordItem;
    item->setRecordType(kind);
    item->setDomElement(element);
    item->setData(ZAVTreeRecordItem::NameColumn, element.attribute(QStringLiteral("Name")), Qt::EditRole);
    const auto attribute = [&element](const char *name) { return element.attribute(QString::fromLatin1(name)); };
    // Referenced fields hold a RecordFieldSize in the size and decimals columns where others hold
    // a plain int; readers of these columns have to expect both.
    if (kind & ZAVTreeRecordItem::Referenced) {
        for (int column : {int(ZAVTreeRecordItem::SizeColumn), int(ZAVTreeRecordItem::DecimalsColumn)}) {
            const bool size = column == ZAVTreeRecordItem::SizeColumn;
            RecordFieldSize value;
            value.fromReference = 1;
            const QString org = attribute(size ? "orgSize" : "orgDecs");
            // Without an original value the field's own one is used. For CUSTNO the size becomes 7
            // with change +2 and the decimals 0 with change =2; its size of 9 and decs of 2 are
            // not read.
            value.setOrgValue((org.isEmpty() ? attribute(size ? "size" : "decs") : org).toInt());
            value.setChange(attribute(size ? "chgSize" : "chgDecs"));
            item->setData(column, QVariant::fromValue(value), Qt::EditRole);
        }
    } else {
        // An absent attribute leaves the column unset instead of storing the 0 that toInt gives
        // for an empty text.
        if (element.hasAttribute(QStringLiteral("size")))
            item->setData(ZAVTreeRecordItem::SizeColumn, attribute("size").toInt(), Qt::EditRole);
        if (element.hasAttribute(QStringLiteral("decs")))
            item->setData(ZAVTreeRecordItem::DecimalsColumn, attribute("decs").toInt(), Qt::EditRole);
    }
    if (kind & ZAVTreeRecordItem::Indicator) {
        const QString sample = attribute("simulation");
        // Indicators store a check state: 1 and 2 are checked, anything else is unchecked,
        // including a missing attribute as in IN31.
        item->setData(ZAVTreeRecordItem::SimulationColumn,
                      int(sample == QLatin1String("1") || sample == QLatin1String("2") ? Qt::Checked : Qt::Unchecked),
                      Qt::EditRole);
    } else if (element.hasAttribute(QStringLiteral("simulation"))) {
        item->setData(ZAVTreeRecordItem::SimulationColumn, attribute("simulation"), Qt::EditRole);
    }
    if (element.hasAttribute(QStringLiteral("refTable")))
        item->setData(ZAVTreeRecordItem::TableColumn, attribute("refTable"), Qt::EditRole);
    if (element.hasAttribute(QStringLiteral("refField")))
        item->setData(ZAVTreeRecordItem::FieldColumn, attribute("refField"), Qt::EditRole);
    // Unlike the columns around them, these two are set in any case; a missing attribute gives an
    // empty text.
    item->setData(ZAVTreeRecordItem::CommentColumn, attribute("comment"), Qt::EditRole);
    item->setData(ZAVTreeRecordItem::LevelCheckColumn, attribute("LVLCHK"), Qt::EditRole);
    if (element.hasAttribute(QStringLiteral("posOut")))
        item->setData(ZAVTreeRecordItem::OutColumn, element.attribute(QStringLiteral("posOut")).toInt(), Qt::EditRole);
    if (element.hasAttribute(QStringLiteral("posIn")))
        item->setData(ZAVTreeRecordItem::InColumn, element.attribute(QStringLiteral("posIn")).toInt(), Qt::EditRole);
    item->setBound();
    return item;
}

namespace {

void buildBelow(ZAVTreeRecordModel *model, ZAVTreeItem *parent, const QDomElement &element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const ZAVTreeRecordItem::RecordType kind = kindOf(child);
        // An element of no record kind gets no item, and its children go to the same parent. So
        // POPUP, inside Wrapper, becomes a direct child of the root next to MAIN.
        if (!kind) {
            buildBelow(model, parent, child);
            continue;
        }
        ZAVTreeRecordItem *item = makeBoundItem(child, kind);
        model->insertItem(parent, item, parent->childCount(), ZAVTreeModelTypes::QuietAppend);
        buildBelow(model, item, child);
    }
}

} // namespace

// Nothing is cleared first: a second call on the same model would add the items again behind the
// present ones.
void buildTree(ZAVTreeRecordModel *model, const QDomElement &recordRoot)
{
    model->getRootItem()->setDomElement(recordRoot);
    buildBelow(model, model->getRootItem(), recordRoot);
}

} // namespace RecordFixtures

// Logs first, then takes the next scripted button without checking that it was offered. With the
// queue empty, Ok is returned if it was offered, otherwise NoButton, as for a prompt with just Yes
// and No.
QMessageBox::StandardButton RecordingPrompt::answer(const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons)
{
    titles.append(title);
    texts.append(text);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
}

QMessageBox::StandardButton RecordingPrompt::critical(const QString &title, const QString &text,
                                                      QMessageBox::StandardButtons buttons)
{
    return answer(title, text, buttons);
}

QMessageBox::StandardButton RecordingPrompt::information(const QString &title, const QString &text,
                                                         QMessageBox::StandardButtons buttons)
{
    return answer(title, text, buttons);
}

QMessageBox::StandardButton RecordingPrompt::warning(const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons buttons)
{
    return answer(title, text, buttons);
}

// The default button is ignored; the reply comes from the script or from the fallback in answer.
QMessageBox::StandardButton RecordingPrompt::question(const QString &title, const QString &text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton)
{
    return answer(title, text, buttons);
}

// No other prompt adds to informativeTexts, so its indexes match those of titles and texts only
// while no other prompt has been shown.
QMessageBox::StandardButton RecordingPrompt::questionWithDetails(const QString &title, const QString &text,
                                                                 const QString &informativeText,
                                                                 QMessageBox::StandardButtons buttons,
                                                                 QMessageBox::StandardButton)
{
    informativeTexts.append(informativeText);
    return answer(title, text, buttons);
}

// Replies come from choices, so the scripted buttons in answers stay untouched. With no index
// left, the escape index is returned.
int RecordingPrompt::choose(const QString &title, const QString &text, const QStringList &, int, int escapeIndex)
{
    titles.append(title);
    texts.append(text);
    return choices.isEmpty() ? escapeIndex : choices.takeFirst();
}

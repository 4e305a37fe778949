#include "testmanager.h"

#include "logmodule.h"
#include "zavdatamodel.h"
#include "zavtableview.h"

#include <QApplication>
#include <QClipboard>

namespace {

const QString kTestModule = QStringLiteral("Scenor");

QString entryName(QString text)
{
    return text.remove(QLatin1Char('#'));
}

} // namespace

TestManager::TestManager(QObject *parent) : QObject(parent)
{
    mRecord.appendChild(mRecord.createElement(QStringLiteral("TestScript")));
}

TestManager::~TestManager() = default;

int TestManager::getState() const
{
    return mState;
}

void TestManager::setState(int state)
{
    mState = state;
}

bool TestManager::isRecording() const
{
    return mState == RecordingState;
}

QMap<QString, QString> &TestManager::getClipboard()
{
    return mClipboard;
}

const QMap<QString, QString> &TestManager::getClipboard() const
{
    return mClipboard;
}

bool TestManager::getF5Display() const
{
    return mF5Display;
}

void TestManager::setF5Display(bool on)
{
    mF5Display = on;
}

void TestManager::startUserInput()
{
    ++mInputNumber;
    mCurrentInput = mRecord.createElement(QStringLiteral("UserInput_%1").arg(mInputNumber));
    mRecord.documentElement().appendChild(mCurrentInput);
}

QDomElement TestManager::currentUserInput() const
{
    return mCurrentInput;
}

void TestManager::addTableSelection(int row, int column)
{
    QDomElement selection = inputRecord().firstChildElement(QStringLiteral("TableSelection"));
    if (selection.isNull()) {
        selection = mRecord.createElement(QStringLiteral("TableSelection"));
        inputRecord().appendChild(selection);
    }
    QDomElement model = selection.firstChildElement(QStringLiteral("SelectionModel"));
    if (model.isNull()) {
        model = mRecord.createElement(QStringLiteral("SelectionModel"));
        selection.appendChild(model);
    }
    QDomElement index = mRecord.createElement(QStringLiteral("Index"));
    index.setAttribute(QStringLiteral("Row"), row);
    index.setAttribute(QStringLiteral("Col"), column);
    model.appendChild(index);
}

QDomElement TestManager::inputRecord()
{
    if (mCurrentInput.isNull())
        startUserInput();
    return mCurrentInput;
}

bool TestManager::addClipboardInputField(const QString &name, const QString &id, const QString &value,
                                         bool numericOnly)
{
    const QString key = id.trimmed();
    if (key.isEmpty() || key.contains(QLatin1Char(' ')) || mClipboard.contains(key)) {
        ZAVLOG(WARNING, kTestModule) << "Clipboard id refused for field " << name;
        return false;
    }
    QString stored = value;
    if (numericOnly)
        stored.remove(QRegExp(QStringLiteral("[^0-9]")));
    mClipboard.insert(key, stored);
    QDomElement entry = mRecord.createElement(QStringLiteral("ClipboardInput"));
    entry.setAttribute(QStringLiteral("field"), name);
    entry.setAttribute(QStringLiteral("id"), key);
    entry.setAttribute(QStringLiteral("numeric"), numericOnly ? 1 : 0);
    inputRecord().appendChild(entry);
    return true;
}

QString TestManager::addClipboardOutput(const QString &kind, const QString &name, const QString &id,
                                        const QString &text, const QString &compare)
{
    QDomElement entry = mRecord.createElement(QStringLiteral("ClipboardOutput"));
    entry.setAttribute(QStringLiteral("kind"), kind);
    entry.setAttribute(QStringLiteral("field"), name);
    entry.setAttribute(QStringLiteral("id"), id);
    if (!compare.isEmpty())
        entry.setAttribute(QStringLiteral("compare"), compare);
    inputRecord().appendChild(entry);
    if (kind == QLatin1String("TestClipboardParameter"))
        return id.trimmed().isEmpty() ? QStringLiteral("empty id") : QString();
    if (kind == QLatin1String("TestClipboardSystem"))
        return QApplication::clipboard() ? QApplication::clipboard()->text() : text;
    if (kind == QLatin1String("TestPutInFromClipboard") || kind.startsWith(QLatin1String("add_checkdigit")))
        return mClipboard.value(id.trimmed(), text);
    return text;
}

void TestManager::addPopUp(const QString &text)
{
    if (!isRecording())
        return;
    QDomElement entry = mRecord.createElement(QStringLiteral("PopUp"));
    entry.appendChild(mRecord.createTextNode(text));
    inputRecord().appendChild(entry);
}

bool TestManager::getTestValue(const QString &name, QString &value, int &check, int &wait)
{
    if (mCurrentInput.isNull())
        return false;
    const QDomElement entry = mCurrentInput.firstChildElement(name);
    if (entry.isNull())
        return false;
    value = entry.text();
    check = entry.attribute(QStringLiteral("check")).toInt();
    wait = entry.attribute(QStringLiteral("wait")).toInt();
    return true;
}

void TestManager::removeTestValue(const QString &entry, const QString &name)
{
    if (mCurrentInput.isNull())
        return;
    const QString tag = entryName(entry);
    const QString field = entryName(name);
    QDomElement child = mCurrentInput.firstChildElement(tag);
    while (!child.isNull()) {
        QDomElement next = child.nextSiblingElement(tag);
        if (child.attribute(QStringLiteral("field")) == field)
            mCurrentInput.removeChild(child);
        child = next;
    }
}

void TestManager::setTestValue(const QString &name, const QString &value, int check, int wait,
                               const QString &substring)
{
    const QString tag = entryName(name);
    if (tag.isEmpty())
        return;
    QDomElement record = inputRecord();
    const QDomElement former = record.firstChildElement(tag);
    if (!former.isNull())
        record.removeChild(former);
    // Not required: the expected value goes; filled: only whether there is a value counts.
    if (check == ValueNotRequired)
        return;
    QDomElement entry = mRecord.createElement(tag);
    entry.setAttribute(QStringLiteral("check"), check);
    entry.setAttribute(QStringLiteral("wait"), wait);
    if (!substring.isEmpty())
        entry.setAttribute(QStringLiteral("substr"), substring);
    entry.appendChild(mRecord.createTextNode(check == ValueFilled ? QString() : value));
    record.appendChild(entry);
    ZAVLOG(DEBUG, kTestModule) << "setTestValue Name:" << tag << " Value:" << value;
}

namespace {

QDomElement childOnce(QDomDocument &document, QDomElement parent, const QString &tag)
{
    QDomElement child = parent.firstChildElement(tag);
    if (child.isNull()) {
        child = document.createElement(tag);
        parent.appendChild(child);
    }
    return child;
}

} // namespace

bool TestManager::addTableCheck(const QString &name, const QString &selection, const QString &value, int count,
                                bool clipboard)
{
    const QString tag = entryName(name);
    if (tag.isEmpty())
        return false;
    QDomElement checks = childOnce(mRecord, inputRecord(), QStringLiteral("TableCheck"));
    const bool rowCount = tag == QLatin1String("SubfileRows");
    if (rowCount) {
        const QDomElement former = checks.firstChildElement(tag);
        if (!former.isNull())
            checks.removeChild(former);
    }
    QDomElement entry = mRecord.createElement(tag);
    entry.appendChild(mRecord.createTextNode(value));
    if (!selection.isEmpty())
        entry.setAttribute(QStringLiteral("sel"), selection);
    if (clipboard)
        entry.setAttribute(QStringLiteral("ClipboardID"), QStringLiteral("1"));
    if (count > 0 || rowCount)
        entry.setAttribute(QStringLiteral("count"), count);
    checks.appendChild(entry);
    return true;
}

bool TestManager::addTableSelectionParameter(const QString &kind, const QString &name, const QString &selection,
                                             const QString &value, const QString &defaultValue, int count,
                                             bool clipboard)
{
    const QString tag = entryName(name);
    if (tag.isEmpty())
        return false;
    QDomElement rules = childOnce(mRecord, inputRecord(), QStringLiteral("TableSelection"));
    const QDomElement former = rules.firstChildElement(tag);
    if (!former.isNull())
        rules.removeChild(former);
    QDomElement entry = mRecord.createElement(tag);
    entry.appendChild(mRecord.createTextNode(value));
    if (!selection.isEmpty())
        entry.setAttribute(QStringLiteral("sel"), selection);
    if (clipboard)
        entry.setAttribute(QStringLiteral("ClipboardID"), QStringLiteral("1"));
    if (kind == QLatin1String("TestClipboardParameter")) {
        QDomElement transfer = childOnce(mRecord, mRecord.documentElement(), QStringLiteral("TransferClipboard"));
        while (transfer.hasChildNodes())
            transfer.removeChild(transfer.firstChild());
        transfer.appendChild(mRecord.createTextNode(QStringLiteral("1")));
        entry.setAttribute(QStringLiteral("parameter"), QStringLiteral("1"));
        entry.setAttribute(QStringLiteral("defaultValue"), defaultValue);
    }
    if (count > 0)
        entry.setAttribute(QStringLiteral("count"), count);
    rules.appendChild(entry);
    return true;
}

bool TestManager::addClipboardInput(const QString &name, const QString &selection, const QString &parameter,
                                    const QString &value)
{
    const QString tag = entryName(name);
    if (mClipboard.contains(parameter) || tag.isEmpty())
        return false;
    mClipboard.insert(parameter, value);
    QDomElement input = childOnce(mRecord, inputRecord(), QStringLiteral("ClipboardInput"));
    QDomElement view = childOnce(mRecord, input, QStringLiteral("TableView"));
    QDomElement entry = mRecord.createElement(tag);
    entry.setAttribute(QStringLiteral("sel"), selection);
    entry.appendChild(mRecord.createTextNode(parameter));
    view.appendChild(entry);
    return true;
}

void TestManager::setCurrentDisplay(QWidget *display)
{
    mCurrentDisplay = display;
}

QWidget *TestManager::getCurrentDisplay() const
{
    return mCurrentDisplay.data();
}

QDomDocument TestManager::getScript() const
{
    return mRecord;
}

void TestManager::connectDisplayObjects(QWidget *display)
{
    if (!display)
        return;
    setCurrentDisplay(display);
    const QList<ZAVTableView *> tables = display->findChildren<ZAVTableView *>();
    for (ZAVTableView *table : tables) {
        table->setTestManager(this);
        if (isRecording())
            table->setSelectionBehavior(QAbstractItemView::SelectItems);
        ZAVDataModel *model = table->getDataModel();
        if (!model)
            continue;
        // Only sections the host described: the model would add a header item for any other.
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->getHeaderItem(column, Qt::Horizontal))
                model->setHeaderData(column, Qt::Horizontal, table->getColumnFieldNames(0, column), Qt::ToolTipRole);
    }
}

void TestManager::slotForwardTestManagerShortCut()
{
    const QString command = sender() ? sender()->objectName() : QString();
    auto *table = qobject_cast<ZAVTableView *>(QApplication::focusWidget());
    if (table && !command.isEmpty())
        table->testManagerMenuAction(command);
}

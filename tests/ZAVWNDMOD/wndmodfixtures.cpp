/*
 * Supplies canned answers, flat-coloured pictures, marked texts and labelled content for the
 * tests. A test scripts and inspects the close requests through the instance's public members. The
 * message filter depends on the handler pointer saved when it is installed.
 */
#include "wndmodfixtures.h"

#include "widgetstorage.h"

#include <QPainter>
#include <QRegularExpression>

namespace WndModTest {

bool FakeInstance::closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag)
{
    // Logged before the answer is looked up, so refused requests are recorded too.
    asked.append({widgetStorage, int(closeFlag)});
    return answers.value(widgetStorage, answer);
}

QPixmap FakePlugin::getPluginIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return pixmap;
}

QPixmap FakePlugin::getPluginLogo()
{
    QPixmap pixmap(200, 50);
    pixmap.fill(Qt::blue);
    return pixmap;
}

QString MarkingTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    static const QRegularExpression id(QStringLiteral("^(PGM|KRT|SFT)\\d{4}:?$"));
    const QString text = QString::fromLatin1(sourceText);
    // "PGM0012:" gives "T:PGM0012:", while "PGM12" gives a null string, on which Qt falls back to
    // the source text.
    return id.match(text).hasMatch() ? QStringLiteral("T:") + text : QString();
}

namespace {

QtMessageHandler previousHandler = nullptr;

void filterNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void silenceOffscreenNotes()
{
    // Installing twice would save filterNotes as its own predecessor, and the next forwarded
    // message would recurse without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(filterNotes);
}

WidgetStorage *makeStorage(const QString &title, QWidget **content)
{
    auto *storage = new WidgetStorage;
    auto *label = new QLabel(QStringLiteral("content of ") + title);
    label->setWindowTitle(title);
    label->setObjectName(QStringLiteral("content_") + title);
    storage->setWidget(label);
    if (content)
        *content = label;
    return storage;
}

} // namespace WndModTest

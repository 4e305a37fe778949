#include "zavkeyboardbuffer.h"

#include "abstractinputhandler.h"
#include "duravo.h"
#include "logmodule.h"
#include "zavkeyevent.h"
#include "zavshortcutevent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegExp>
#include <QSet>
#include <QShortcutEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <deque>

namespace InputInternal {
namespace {

std::atomic<int> scanTimeoutMs{2000};
std::atomic<int> replayDelayMs{100};

// Events kept while they cannot be delivered (no widget has the focus, or processing is off).
// A key stroke makes three events (override, press, release), so this holds 1,000 key strokes:
// far more than a scanned code or the keys a user types ahead while a screen changes, and a
// bound on what a stuck scanner or a window that never takes the focus can pile up. Beyond it
// the oldest events go.
const std::size_t kMaxPendingEvents = 3000;

QString eventTypeName(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
        return QStringLiteral("KeyPress");
    case QEvent::KeyRelease:
        return QStringLiteral("KeyRelease");
    case QEvent::ShortcutOverride:
        return QStringLiteral("ShortcutOverride");
    default:
        return QString::number(int(type));
    }
}

// Typed characters never reach the log, not even with the debug switches: a field may hold a
// password. Their count shows that something was typed.
QString maskedText(const QString &text)
{
    return QString(text.size(), QLatin1Char('*'));
}

// Keys that stand for a character are masked as well; function, navigation and modifier keys
// are shown, they are what the send-key decisions are about.
QString maskedKey(int key)
{
    if (key >= Qt::Key_Escape || key == 0)
        return QStringLiteral("0x%1").arg(uint(key), 0, 16);
    return QStringLiteral("0x**");
}

AbstractInputHandler *inputHandlerOf(QObject *object)
{
    if (!object)
        return nullptr;
    if (void *handler = object->qt_metacast("AbstractInputHandler"))
        return static_cast<AbstractInputHandler *>(handler);
    return dynamic_cast<AbstractInputHandler *>(object);
}

bool isKeyEventType(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// The session label of a display (the session marks its displays with its id), searched from the
// widget down; empty when none is there.
QString sessionLabelIn(QWidget *widget)
{
    const QVariant own = widget->property("SessionLabel");
    if (own.isValid())
        return own.toString();
    const QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    for (QWidget *child : widgets) {
        const QVariant label = child->property("SessionLabel");
        if (label.isValid())
            return label.toString();
    }
    return QString();
}

// The session whose display is the window's current one: in a window of sub-windows or tabs the
// session of the current sub-window (the others lie behind it); where none is current (the area
// forgets it while no widget has the focus) or the window has no such area, the one session
// whose displays the window shows. Empty when that cannot be told (two sessions, none current).
QString currentSessionOf(QWidget *window)
{
    const QVariant own = window->property("SessionLabel");
    if (own.isValid())
        return own.toString();
    if (auto *area = window->findChild<QMdiArea *>()) {
        if (QMdiSubWindow *current = area->currentSubWindow())
            return sessionLabelIn(current);
    }
    QString found;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QVariant label = widget->property("SessionLabel");
        if (!label.isValid())
            continue;
        if (!found.isEmpty() && found != label.toString())
            return QString();
        found = label.toString();
    }
    return found;
}

} // namespace

// Keys that come while no widget has the focus - a window of the session closes, the next one
// has not taken the focus yet - go to the window itself, where no screen widget's filter sees
// them. The catcher, installed on the application, hands such keys to the buffer of the session
// whose display is the window's current one, which keeps them for the widget that gets the focus
// next. Sessions sharing a window (tabs, sub-windows) each have a catcher; only the current
// session's takes a key.
//
// The catcher leaves the shortcut override alone: Qt asks the window with it whether a shortcut
// may take the key, and the window's shortcuts (the direct line's Alt+D, a screen's function
// keys) fire at once, as they do without the buffer. A key press reaches the window only when no
// shortcut took it; that press is kept, and so is its release. The release of a key that a
// shortcut took is not.
class WindowKeyCatcher : public QObject
{
public:
    explicit WindowKeyCatcher(ZAVKeyboardBuffer *buffer) : QObject(buffer), mBuffer(buffer) {}

    QString sessionId;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (auto *copy = dynamic_cast<ZAVKeyEvent *>(keyEvent)) {
            if (copy->getIsRepeat())
                return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        const bool atWindowWithoutFocus = widget->isWindow() && !QApplication::focusWidget();
        const int key = keyEvent->key();
        if (type == QEvent::KeyRelease) {
            // Only the release of a press this catcher kept; the one of a shortcut's key goes on.
            if (!mPressed.contains(key))
                return false;
            if (!keyEvent->isAutoRepeat())
                mPressed.remove(key);
            if (!atWindowWithoutFocus || !mBuffer->isEnabled())
                return false;
            return mBuffer->eventFilter(watched, event);
        }
        if (!atWindowWithoutFocus || !mBuffer->isEnabled() || sessionId.isEmpty()
            || currentSessionOf(widget) != sessionId)
            return false;
        mPressed.insert(key);
        return mBuffer->eventFilter(watched, event);
    }

private:
    ZAVKeyboardBuffer *mBuffer;
    // Keys whose press this catcher gave to the buffer and whose release has not come yet.
    QSet<int> mPressed;
};

} // namespace InputInternal

using namespace InputInternal;

class ZAVKeyboardBuffer::Private
{
public:
    bool debugIncoming = false;
    bool debugOutgoing = false;
    QString moduleName;
    bool enabled = true;
    std::deque<std::unique_ptr<QEvent>> pendingEvents;
    bool sendKey = false;
    bool skipNextSendKeyCheck = false;
    QString usedFHotKeys;
    QString internalFHotKeys;
    bool processingEnabled = true;
    QString barcodePrefix;
    QString barcodeSuffix;
    QList<QPair<QString, QString>> replaceRules;
    bool scanActive = false;
    QString scannerInputBuffer;
    QTimer processTimer;
    // One timer for the running scan: a new prefix restarts it and the end of the scan stops
    // it, so a time-out can only ever end the scan that started it.
    QTimer scanTimer;
    // Depth of our own synchronous deliveries. Qt answers a key press sent from code with a
    // shortcut-override event of its own to the same widget; that one is our echo, not a key.
    int delivering = 0;
    // A pass found no focus widget and left the queue for the next one that gets the focus.
    bool waitingForFocus = false;
    // The queue overflowed since it was last empty; one warning per such episode.
    bool overflowReported = false;
    // Takes the keys that reach a window of the session while no widget has the focus.
    InputInternal::WindowKeyCatcher *windowKeys = nullptr;

    void enqueue(std::unique_ptr<QEvent> event);

    bool logLevelDebug() const { return LogModule::getCurrentLevel() >= DEBUG; }
    bool logIn() const { return debugIncoming && logLevelDebug(); }
    bool logOut() const { return debugOutgoing && logLevelDebug(); }
    bool logAny() const { return (debugIncoming || debugOutgoing) && logLevelDebug(); }

    static QString convertValue(const QString &value, bool *ok, QString *errorMessage);
};

void ZAVKeyboardBuffer::Private::enqueue(std::unique_ptr<QEvent> event)
{
    pendingEvents.push_back(std::move(event));
    if (pendingEvents.size() <= kMaxPendingEvents)
        return;
    while (pendingEvents.size() > kMaxPendingEvents)
        pendingEvents.pop_front();
    if (!overflowReported) {
        overflowReported = true;
        // Never the keys themselves: a field may take a password.
        ZAVLOG(WARNING, moduleName).nospace()
            << "Keyboard buffer full: " << int(kMaxPendingEvents)
            << " key events wait to be delivered; the oldest are dropped until the buffer is empty again.";
    }
}

// ---------------------------------------------------------------------------------------------

ZAVKeyboardBuffer::ZAVKeyboardBuffer(const QString &sessionId, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->moduleName = QStringLiteral("KEYBOARD_%1").arg(sessionId);
    d->processTimer.setSingleShot(true);
    d->processTimer.setInterval(0);
    connect(&d->processTimer, &QTimer::timeout, this, &ZAVKeyboardBuffer::slotProcessKeyboardBuffer);
    d->scanTimer.setSingleShot(true);
    connect(&d->scanTimer, &QTimer::timeout, this, &ZAVKeyboardBuffer::slotBarcodeScanStop);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &ZAVKeyboardBuffer::slotFocusChanged);
        d->windowKeys = new WindowKeyCatcher(this);
        d->windowKeys->sessionId = sessionId;
        app->installEventFilter(d->windowKeys);
    }
}

ZAVKeyboardBuffer::~ZAVKeyboardBuffer() = default;

void ZAVKeyboardBuffer::setSessionID(const QString &sessionId)
{
    d->moduleName = QStringLiteral("KEYBOARD_%1").arg(sessionId);
    if (d->windowKeys)
        d->windowKeys->sessionId = sessionId;
}

void ZAVKeyboardBuffer::setEnabled(bool enabled)
{
    if (d->enabled == enabled)
        return;
    d->enabled = enabled;
    if (enabled) {
        d->skipNextSendKeyCheck = true;
        if (d->logAny())
            ZAVLOG(DEBUG, d->moduleName) << "Activate keyboard buffer";
    } else {
        if (d->logAny())
            ZAVLOG(DEBUG, d->moduleName) << "Deactivate keyboard buffer";
    }
}

bool ZAVKeyboardBuffer::isEnabled() const
{
    return d->enabled;
}

void ZAVKeyboardBuffer::setDebugKeyboardBufferIncoming(bool on)
{
    d->debugIncoming = on;
}

void ZAVKeyboardBuffer::setDebugKeyboardBufferOutgoing(bool on)
{
    d->debugOutgoing = on;
}

void ZAVKeyboardBuffer::setUsedFHotKeys(const QString &used, const QString &internal)
{
    d->usedFHotKeys = used;
    d->internalFHotKeys = internal;
    if (d->logAny())
        ZAVLOG(DEBUG, d->moduleName).nospace() << "Used function keys: <" << used << "> internal: <" << internal << ">";
}

void ZAVKeyboardBuffer::setSendKey()
{
    d->sendKey = true;
}

void ZAVKeyboardBuffer::resetSendKey()
{
    if (d->logAny())
        ZAVLOG(DEBUG, d->moduleName) << "resetSendKey called...";
    d->sendKey = false;
}

void ZAVKeyboardBuffer::clearKeyBoardBuffer()
{
    if (d->logAny())
        ZAVLOG(DEBUG, d->moduleName) << "clearKeyBoardBuffer called...";
    d->sendKey = false;
    d->pendingEvents.clear();
    d->waitingForFocus = false;
    d->overflowReported = false;
}

int ZAVKeyboardBuffer::pendingEventCount() const
{
    return int(d->pendingEvents.size());
}

bool ZAVKeyboardBuffer::isSendKey() const
{
    return d->sendKey;
}

bool ZAVKeyboardBuffer::isProcessingEnabled() const
{
    return d->processingEnabled;
}

bool ZAVKeyboardBuffer::isScanActive() const
{
    return d->scanActive;
}

void ZAVKeyboardBuffer::setScanTimeout(int ms)
{
    scanTimeoutMs = ms;
}

int ZAVKeyboardBuffer::getScanTimeout()
{
    return scanTimeoutMs;
}

void ZAVKeyboardBuffer::setReplayDelay(int ms)
{
    replayDelayMs = ms;
}

int ZAVKeyboardBuffer::getReplayDelay()
{
    return replayDelayMs;
}

// Scanner options ------------------------------------------------------------------------------

QString ZAVKeyboardBuffer::Private::convertValue(const QString &value, bool *ok, QString *errorMessage)
{
    *ok = true;
    static const QRegExp hexPattern(QStringLiteral("0x[a-fA-F0-9]+"), Qt::CaseSensitive, QRegExp::RegExp2);
    if (hexPattern.exactMatch(value)) {
        bool converted = false;
        const int code = value.mid(2).toInt(&converted, 16);
        if (!converted) {
            *ok = false;
            *errorMessage = QStringLiteral("Scanneroptions failed! The hex value of (%1) can't convert to int").arg(value);
            return QString();
        }
        return QString(QChar(ushort(code & 0xFFFF)));
    }
    return value;
}

bool ZAVKeyboardBuffer::convertCtrlNotationToChar(const QString &value, QChar &character)
{
    static const QRegExp ctrlPattern(QStringLiteral("(CTRL|STRG) *\\+ *[A-Z@\\[\\]^_\\\\]"), Qt::CaseSensitive,
                                     QRegExp::RegExp2);
    const QString upper = value.toUpper();
    if (!ctrlPattern.exactMatch(upper))
        return false;
    character = QChar(ushort(upper.at(upper.size() - 1).unicode() - 64));
    return true;
}

bool ZAVKeyboardBuffer::setScannerInputOptions(const QString &prefix, const QString &suffix,
                                               const QString &replaceRules, QString &errorMessage)
{
    QList<QPair<QString, QString>> rules;
    if (!replaceRules.isEmpty())
        rules = GetDuravo()->convertToPairList(replaceRules);

    auto convert = [this, &errorMessage](const QString &value, QString *out) {
        bool ok = true;
        const QString hex = Private::convertValue(value, &ok, &errorMessage);
        if (!ok)
            return false;
        if (hex != value) {
            *out = hex;
            return true;
        }
        QChar control;
        *out = convertCtrlNotationToChar(value, control) ? QString(control) : value;
        return true;
    };

    QString newPrefix;
    QString newSuffix;
    if (!convert(prefix, &newPrefix) || !convert(suffix, &newSuffix))
        return false;
    for (auto &rule : rules) {
        QString search;
        if (!convert(rule.first, &search))
            return false;
        rule.first = search;
    }

    d->barcodePrefix = newPrefix;
    d->barcodeSuffix = newSuffix;
    d->replaceRules = rules;
    return true;
}

QString ZAVKeyboardBuffer::getBarcodePrefix() const
{
    return d->barcodePrefix;
}

QString ZAVKeyboardBuffer::getBarcodeSuffix() const
{
    return d->barcodeSuffix;
}

QList<QPair<QString, QString>> ZAVKeyboardBuffer::getReplaceRules() const
{
    return d->replaceRules;
}

void ZAVKeyboardBuffer::slotBarcodeScanStop()
{
    d->scanTimer.stop();
    d->scanActive = false;
    d->scannerInputBuffer.clear();
}

// Event filter ---------------------------------------------------------------------------------

bool ZAVKeyboardBuffer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    if (d->enabled && isKeyEventType(type)) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        auto *copyOfOurs = dynamic_cast<ZAVKeyEvent *>(keyEvent);
        if (copyOfOurs && copyOfOurs->getIsRepeat()) {
            if (d->logOut())
                ZAVLOG(DEBUG, d->moduleName).nospace()
                    << "Repeat key event <" << maskedText(keyEvent->text())
                    << QStringLiteral("> key: %1 modifiers: 0x%2").arg(maskedKey(keyEvent->key())).arg(uint(keyEvent->modifiers()), 0, 16)
                    << " Sender: " << watched->objectName() << " Eventtype: " << eventTypeName(type);
            return QObject::eventFilter(watched, event);
        }
        if (type == QEvent::ShortcutOverride && d->delivering > 0 && !event->spontaneous()) {
            // Qt's own override for a press we are replaying right now.
            return QObject::eventFilter(watched, event);
        }

        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName).nospace()
                << "Incoming key event: <" << maskedText(keyEvent->text())
                << QStringLiteral("> key: %1 modifiers: 0x%2 type: %3 {native: Modifiers(0x%4) ScanCode(0x%5) VirtualKey(0x%6)} count: %7")
                       .arg(maskedKey(keyEvent->key()))
                       .arg(uint(keyEvent->modifiers()), 0, 16)
                       .arg(eventTypeName(type))
                       .arg(keyEvent->nativeModifiers(), 0, 16)
                       .arg(QStringLiteral("**"))
                       .arg(QStringLiteral("**"))
                       .arg(keyEvent->count())
                << " Sender: " << watched->objectName();

        auto copy = std::make_unique<ZAVKeyEvent>(type, keyEvent->key(), keyEvent->modifiers(), keyEvent->text(),
                                                  keyEvent->isAutoRepeat(), keyEvent->count(), true);
        copy->setNativeModifiers(keyEvent->nativeModifiers());
        copy->setNativeScanCode(keyEvent->nativeScanCode());
        copy->setNativeVirtualKey(keyEvent->nativeVirtualKey());

        // Keys typed into an open combo-box list choose an entry; they never send the screen.
        const QVariant popupShown = watched->property("isPopupShown");
        if (popupShown.isValid()) {
            if (d->logIn())
                ZAVLOG(DEBUG, d->moduleName) << "Check Combobox " << popupShown.toBool();
            copy->setAvoidSendKey(popupShown.toBool());
        } else {
            copy->setAvoidSendKey(QString::fromLatin1(watched->metaObject()->className()).contains(QLatin1String("QComboBoxListView")));
        }

        d->enqueue(std::move(copy));
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName).nospace() << "INFO buffer processing enabled: " << d->processingEnabled
                                                   << ", isSendKey flag enabled: " << d->sendKey;
        event->accept();

        if (d->processingEnabled) {
            if (d->logIn())
                ZAVLOG(DEBUG, d->moduleName) << "call slotProcessKeyboardBuffer()";
            slotProcessKeyboardBuffer();
        } else {
            if (d->logIn())
                ZAVLOG(DEBUG, d->moduleName) << "don't call slotProcessKeyboardBuffer()";
        }
        return true;
    }

    // Qt 5 dispatches shortcut events through sendEvent, never as spontaneous events; what tells
    // the window system's from the ones our own replay causes is whether we are delivering. A
    // shortcut that fires while no widget has the focus goes to its action at once: a copy would
    // wait for a focus widget and then reach that widget instead of the action.
    if (d->enabled && type == QEvent::Shortcut && (event->spontaneous() || d->delivering == 0)
        && QApplication::focusWidget()) {
        auto *shortcutEvent = static_cast<QShortcutEvent *>(event);
        const int firstKey = shortcutEvent->key().isEmpty() ? 0 : shortcutEvent->key()[0];
        auto *copyOfOurs = dynamic_cast<ZAVShortcutEvent *>(shortcutEvent);
        if (copyOfOurs && copyOfOurs->getIsRepeat()) {
            if (d->logOut())
                ZAVLOG(DEBUG, d->moduleName).nospace() << "Repeat shortcut event: " << watched->objectName()
                                                       << "> key: " << maskedKey(firstKey);
            return QObject::eventFilter(watched, event);
        }
        auto copy = std::make_unique<ZAVShortcutEvent>(shortcutEvent->key(), shortcutEvent->shortcutId(),
                                                       shortcutEvent->isAmbiguous(), true);
        const QVariant popupShown = watched->property("isPopupShown");
        if (popupShown.isValid()) {
            if (d->logIn())
                ZAVLOG(DEBUG, d->moduleName) << "Check Combobox " << popupShown.toBool();
            copy->setAvoidSendKey(popupShown.toBool());
        }
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName).nospace() << "Incoming shortcut event: " << watched->objectName()
                                                   << "> key: " << maskedKey(firstKey);
        event->accept();
        d->enqueue(std::move(copy));
        if (d->processingEnabled && !d->sendKey)
            slotProcessKeyboardBuffer();
        return true;
    }

    if (isKeyEventType(type) || type == QEvent::Shortcut) {
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName) << "Incoming NOT FILTERED key or shortcut* event.";
    }
    return QObject::eventFilter(watched, event);
}

// Processing -----------------------------------------------------------------------------------

void ZAVKeyboardBuffer::slotProcessKeyboardBufferDelayed(int ms)
{
    d->processTimer.setInterval(ms);
    if (!d->processTimer.isActive())
        d->processTimer.start();
}

void ZAVKeyboardBuffer::slotProcessKeyboardBufferDelayed()
{
    slotProcessKeyboardBufferDelayed(replayDelayMs);
}

void ZAVKeyboardBuffer::slotEnableKeyboardBufferProcess(bool enable)
{
    if (d->processingEnabled == enable)
        return;
    d->processingEnabled = enable;
    if (enable && !d->pendingEvents.empty() && !d->sendKey) {
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName)
                << QStringLiteral("Keyboardbuffer enabled, pending events (count: %1) will process").arg(d->pendingEvents.size());
        d->processTimer.setInterval(replayDelayMs);
        if (!d->processTimer.isActive())
            d->processTimer.start();
    }
    if (d->logIn())
        ZAVLOG(DEBUG, d->moduleName).nospace() << "Keyboardbufferprocessing: " << (enable ? "enabled" : "disabled");
}

void ZAVKeyboardBuffer::slotDisableKeyboardBufferProcess(bool disable)
{
    slotEnableKeyboardBufferProcess(!disable);
}

void ZAVKeyboardBuffer::slotFocusChanged(QWidget *, QWidget *now)
{
    if (now && d->waitingForFocus && d->processingEnabled && !d->pendingEvents.empty())
        slotProcessKeyboardBufferDelayed(0);
}

void ZAVKeyboardBuffer::slotProcessKeyboardBuffer()
{
    if (d->logAny()) {
        QObject *origin = sender();
        if (origin)
            ZAVLOG(DEBUG, d->moduleName).nospace() << "processKeyboardBuffer started... sender: "
                                                   << static_cast<const void *>(origin)
                                                   << "->objectName():" << origin->objectName();
        else
            ZAVLOG(DEBUG, d->moduleName) << "processKeyboardBuffer started... no sender!!!";
        ZAVLOG(DEBUG, d->moduleName).nospace() << "processKeyboardBuffer: entries: " << int(d->pendingEvents.size())
                                               << " buffer processing enabled: " << d->processingEnabled
                                               << ", isSendKey flag enabled: " << d->sendKey;
    }

    // A delivered key may close the owner and with it this buffer.
    const QPointer<ZAVKeyboardBuffer> self(this);
    d->waitingForFocus = false;
    auto deliver = [this, &self](QWidget *receiver, QEvent *event) {
        ++d->delivering;
        QCoreApplication::sendEvent(receiver, event);
        if (self)
            --d->delivering;
    };

    while (self && !d->pendingEvents.empty() && d->processingEnabled) {
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (!focus) {
            // Nobody to type into just now: keep the keys for the next widget that gets the focus.
            if (d->logAny())
                ZAVLOG(DEBUG, d->moduleName)
                    << "processKeyboardBuffer: focusWidget could not be determined, keeping"
                    << int(d->pendingEvents.size()) << "queued events until a widget has the focus.";
            d->waitingForFocus = true;
            return;
        }

        std::unique_ptr<QEvent> event = std::move(d->pendingEvents.front());
        d->pendingEvents.pop_front();
        if (d->pendingEvents.empty())
            d->overflowReported = false;
        const QEvent::Type type = event->type();

        if (type == QEvent::ShortcutOverride) {
            auto *keyEvent = static_cast<ZAVKeyEvent *>(event.get());
            const QString text = keyEvent->text();
            if (!d->barcodePrefix.isEmpty() && !d->barcodeSuffix.isEmpty() && text == d->barcodePrefix) {
                if (d->logAny())
                    ZAVLOG(DEBUG, d->moduleName).nospace()
                        << "processKeyboardBuffer: Barcode-Prefix(" << d->barcodePrefix
                        << ") recognized. Begin with recording input to ScannerInputBuffer.";
                d->scanActive = true;
                d->scanTimer.start(scanTimeoutMs);
                continue;
            }
            if (d->scanActive) {
                if (text != d->barcodeSuffix)
                    d->scannerInputBuffer.append(text);
                continue;
            }
            deliver(focus, event.get());
            continue;
        }

        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            auto *keyEvent = static_cast<ZAVKeyEvent *>(event.get());
            const bool isSuffix = !d->barcodeSuffix.isEmpty() && keyEvent->text() == d->barcodeSuffix;
            if (d->scanActive) {
                if (type == QEvent::KeyRelease && isSuffix) {
                    // Evaluation sends events of its own; the buffer may be gone afterwards.
                    QString code = d->scannerInputBuffer;
                    if (d->logAny())
                        ZAVLOG(DEBUG, d->moduleName).nospace()
                            << "processKeyboardBuffer: Barcode-Suffix(" << d->barcodeSuffix
                            << ") recognized. ScannerInputBuffer(\"" << maskedText(code) << "\")will evaluate";
                    for (const auto &rule : qAsConst(d->replaceRules)) {
                        // An empty search text would put the replacement between every two
                        // characters of the code; such a rule is left out.
                        if (!rule.first.isEmpty())
                            code.replace(rule.first, rule.second, Qt::CaseSensitive);
                    }
                    d->scannerInputBuffer.clear();
                    d->scanActive = false;
                    d->scanTimer.stop();

                    QPointer<QWidget> receiver = focus;
                    const QString moduleName = d->moduleName;
                    for (const QChar character : qAsConst(code)) {
                        receiver = QApplication::focusWidget();
                        const QKeySequence sequence = QKeySequence::fromString(QString(character));
                        if (sequence.isEmpty() || sequence[0] == 0) {
                            ZAVLOG(WARNING, moduleName) << "processKeyboardBuffer: Can't convert " << maskedText(QString(character))
                                                        << " to Keyevent";
                            continue;
                        }
                        if (!receiver) {
                            ZAVLOG(WARNING, moduleName) << "processKeyboardBuffer: no focus widget for the rest of a scanned code;"
                                                           " it is dropped.";
                            break;
                        }
                        const int key = int(sequence[0]);
                        if (self && d->logAny())
                            ZAVLOG(DEBUG, moduleName).nospace()
                                << "processKeyboardBuffer: Buffered key(" << maskedKey(key) << ") with text(\""
                                << maskedText(QString(character)) << "\") to object(" << receiver->objectName() << ")";
                        for (QEvent::Type step : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
                            if (!receiver)
                                break;
                            ZAVKeyEvent scanned(step, key, Qt::NoModifier, QString(character), true, 1, true);
                            if (self)
                                deliver(receiver, &scanned);
                            else
                                QCoreApplication::sendEvent(receiver, &scanned);
                        }
                    }
                    if (AbstractInputHandler *handler = inputHandlerOf(receiver))
                        handler->inputStopped();
                }
                continue;
            }
            if (type == QEvent::KeyRelease && isSuffix) {
                if (AbstractInputHandler *handler = inputHandlerOf(focus))
                    handler->inputStopped();
                continue;
            }

            if (focus->objectName() == QLatin1String("qt_calendar_calendarview")) {
                switch (keyEvent->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    return;
                default:
                    break;
                }
            }
            if (type == QEvent::KeyPress)
                d->sendKey = keyEvent->getAvoidSendKey() ? false
                                                         : checkSendKey(keyEvent->key(), keyEvent->modifiers(), focus);
            deliver(focus, event.get());
            continue;
        }

        if (type == QEvent::Shortcut) {
            auto *shortcutEvent = static_cast<ZAVShortcutEvent *>(event.get());
            d->sendKey = shortcutEvent->getAvoidSendKey() ? false : checkSendKey(Qt::Key_Enter, Qt::NoModifier, focus);
            deliver(focus, event.get());
            continue;
        }
    }
}

bool ZAVKeyboardBuffer::checkSendKey(int key, Qt::KeyboardModifiers modifiers, QWidget *)
{
    if (!d->enabled || d->skipNextSendKeyCheck) {
        d->skipNextSendKeyCheck = false;
        return false;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (modifiers == Qt::NoModifier || (modifiers & Qt::KeypadModifier)) {
            if (d->logIn())
                ZAVLOG(DEBUG, d->moduleName) << "Current key is a send key: Enter/Return";
            return true;
        }
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName).nospace() << "Current key is NOT a send key: Enter/Return // modifiers: "
                                                   << uint(modifiers);
        return false;
    }

    QString name;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
        if (modifiers & Qt::ShiftModifier)
            name.prepend(QStringLiteral("SHIFT+"));
    } else if (key >= Qt::Key_F13 && key <= Qt::Key_F24) {
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    } else {
        return false;
    }

    const QString entry = QStringLiteral(" %1, ").arg(name);
    if (d->usedFHotKeys.contains(entry, Qt::CaseInsensitive) && !d->internalFHotKeys.contains(entry, Qt::CaseInsensitive)) {
        if (d->logIn())
            ZAVLOG(DEBUG, d->moduleName) << "Current key is a send key: " << entry;
        return true;
    }
    return false;
}

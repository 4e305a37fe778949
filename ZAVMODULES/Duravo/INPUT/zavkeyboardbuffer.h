#pragma once
// The keyboard and scanner buffer of a GUI session. Installed as event filter on the widgets
// whose keys must not get lost (the screens' fields, the logon fields), it swallows every key
// event, queues a copy and replays the copies in order to whichever widget has the focus, as
// long as its owner allows processing. The session switches processing off while a host request
// runs (a replayed send key - Return, Enter or a function key of the screen - starts one), so
// keys typed meanwhile wait for the next screen. The queue keeps the newest 3,000 events (1,000
// key strokes); older ones are dropped with one warning. On the same queue it recognises scanned codes
// framed by a prefix and a suffix, rewrites them with search/replace rules and types them into
// the focus widget in one go, then tells that widget through AbstractInputHandler that the input
// has ended.
//
// GUI thread only. Debug lines go to the module "KEYBOARD_<session id>"; they never show what
// was typed.

#include "duravo_export.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QWidget;

class DURAVO_EXPORT ZAVKeyboardBuffer : public QObject
{
    Q_OBJECT

public:
    explicit ZAVKeyboardBuffer(const QString &sessionId, QObject *parent = nullptr);
    ~ZAVKeyboardBuffer() override;

    void setSessionID(const QString &sessionId);
    // Switching on arms a skip: the first send-key test afterwards answers no.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setDebugKeyboardBufferIncoming(bool on);
    void setDebugKeyboardBufferOutgoing(bool on);
    // Each list: a blank, then "<key name>, " per key (" F1, SHIFT+F3, ").
    void setUsedFHotKeys(const QString &used, const QString &internal);
    void setSendKey();
    void resetSendKey();
    void clearKeyBoardBuffer();

    // Scanner frame and rules. Prefix, suffix and each search text may be written as "0x1D"
    // (one character of that code) or "Ctrl+M"/"Strg+M" (a control character); the rules are
    // "search#SEP#replace#SEP#..." and apply in order. A hexadecimal value beyond a signed
    // 32-bit integer is refused: false, errorMessage set, previous options kept.
    bool setScannerInputOptions(const QString &prefix, const QString &suffix, const QString &replaceRules,
                                QString &errorMessage);
    // The options after conversion.
    QString getBarcodePrefix() const;
    QString getBarcodeSuffix() const;
    QList<QPair<QString, QString>> getReplaceRules() const;

    // State, for the owner's diagnostics and for tests.
    int pendingEventCount() const;
    bool isSendKey() const;
    bool isProcessingEnabled() const;
    bool isScanActive() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // How long a scan may take from its prefix to its suffix (2000 ms) and the pause before a
    // replay that is scheduled rather than run at once (100 ms). Tests shorten them.
    static void setScanTimeout(int ms);
    static int getScanTimeout();
    static void setReplayDelay(int ms);
    static int getReplayDelay();

public slots:
    void slotProcessKeyboardBufferDelayed(int ms);
    void slotProcessKeyboardBufferDelayed();
    void slotProcessKeyboardBuffer();
    void slotEnableKeyboardBufferProcess(bool enable);
    void slotDisableKeyboardBufferProcess(bool disable);

private slots:
    void slotBarcodeScanStop();
    void slotFocusChanged(QWidget *old, QWidget *now);

private:
    bool checkSendKey(int key, Qt::KeyboardModifiers modifiers, QWidget *focusWidget);
    bool convertCtrlNotationToChar(const QString &value, QChar &character);

    class Private;
    const std::unique_ptr<Private> d;
};

#pragma once
// The process-wide service object of the shared library, reached through GetDuravo(). Every
// program and plug-in uses it for the small services they must all do the same way: finding
// files in the fixed folder layout, expanding %VARIABLES%, reading -Key=Value command lines,
// the "#SEP#"/"#=#" key/value lists that travel between the processes, the settings factories
// and the local host address. The text formats here are contracts between all deliverables.
//
// The path, list, parameter, host, system-information and text functions keep no state and may
// be called from any thread. The pixmap cache, the generated icons, the widget helpers, the
// resource list and the folder copy with its progress dialog belong to the GUI thread.

#include "duravo_export.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMultiHash>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QColor;
class QIcon;
class QProgressDialog;
class QRect;
class QUrl;
class QWidget;
class ZAVConfig;
class DuravoPrivate;

class DURAVO_EXPORT Duravo
{
public:
    // What copyCompleteFolder does with a file it cannot copy (as a rule: the target exists).
    enum CopyMode { NoOverwrite = 1, NoOverwriteSuccess = 2, Overwrite = 3, RenameCopy = 4 };
    enum BeepSoundType { Default = 0, Hand = 1, Question = 2, Exclamation = 3, Asterisk = 4 };
    // What a sender of host traffic (a session, a service object) reports to the GUI instance
    // with signalTransmissionStateChanged; the instance forgets a sender that reports SenderGone.
    enum TransmissionState { TransmissionRunning = 0, TransmissionEnded = 1, SenderGone = 2 };
    // The kind of a message for the operator, used as a flag value in popup masks. Device workers
    // send it through queued signals under the meta-type name "Duravo::PopupMessageType".
    enum PopupMessageType { PopupInformation = 1, PopupQuestion = 2, PopupWarning = 4, PopupCritical = 8 };

    // The one object of the process, created on the first call.
    static Duravo *getInstance();

    // Paths and environment -------------------------------------------------------------

    // Absolute path of name as given, else of baseDir/subFolder/name (./subFolder/name
    // without baseDir), else the resource path :/subFolder/name; a null text when none exists.
    QString checkPath(const QString &name, const QString &subFolder, const QString &baseDir);
    QString checkLanguagePath(const QString &name, const QString &baseDir);
    // Image lookup in "IMAGES"; in right-to-left layout "<base>_RTL.<suffix>" is tried first.
    QString checkImagePath(const QString &name, const QString &baseDir);
    // Replaces every %NAME% (letters and digits only) by that environment variable; an unset
    // variable gives an empty text.
    QString resolveEnvironmentVariables(const QString &text);
    // Adds a folder to the PATH entry of an environment list of a process about to start.
    void addEnvironmentPath(QStringList &environment, QString path, bool prepend);

    // Command line (-Key=Value); the arguments are never changed --------------------------

    void extractParameter(const QString &key, QStringList &arguments, bool &found);
    void extractParameter(const QString &key, QStringList &arguments, QString &value);
    void extractParameter(const QString &key, QStringList &arguments, QHash<QString, QVariant> &parameters);
    void extractAllParameter(QStringList &arguments, QHash<QString, QVariant> &parameters);

    // Key/value lists: "key#=#value" items joined by "#SEP#" --------------------------------

    QHash<QString, QString> convertToHash(const QString &text);
    QHash<QString, QVariant> convertToVariantHash(const QString &text);
    QMultiHash<QString, QString> convertToMultiHash(const QString &text);
    QList<QPair<QString, QString>> convertToList(const QString &text);
    // "a#SEP#b#SEP#c#SEP#d#SEP#" read two by two; an unpaired last item is dropped.
    QList<QPair<QString, QString>> convertToPairList(const QString &text);
    QString convertHashToString(const QHash<QString, QString> &hash);

    // Settings factories; the caller owns the object ----------------------------------------

    // Also applies the operator settings of the file (see applyOperatorSettings).
    ZAVConfig *createGlobalConfig(QHash<QString, QVariant> parameters);
    ZAVConfig *createInstanceConfig(QHash<QString, QVariant> parameters, bool useInstanceGroup);
    // Process-wide switches an operator sets in the group "Operator" of the global settings
    // file, outside every profile: "SslLegacyMode" (TLS 1.0 for an old host, off), "MaxTelegramSize"
    // (bytes a peer may announce, 268435456), "KeepAliveWaitLimit" (ms keep-alives may stretch a
    // synchronous wait, 0 = ten times the transfer time-out) and "TwoDigitYearMax" (2049). A key
    // that is absent leaves its value as it is; one that cannot be read is logged and ignored.
    static void applyOperatorSettings(const ZAVConfig &config);

    // Host and session --------------------------------------------------------------------

    QString getLocalAdress(QAbstractSocket::NetworkLayerProtocol protocol);
    QString lookupHostName(QString host, QAbstractSocket::NetworkLayerProtocol protocol);
    QString generateSessionBase(QString prefix, int length);
    QString generateSessionBase(int mode, QString prefix, QString text, int length,
                                QHash<QString, QVariant> parameters);
    static QString getCurrentUserName();
    static bool supportsSSL();

    // Name lookups behind getLocalAdress and lookupHostName. The local source yields the
    // candidate addresses of this machine; the host source resolves a name. Tests replace
    // them; an empty function restores the system lookup.
    using LocalAddressSource = std::function<QList<QHostAddress>()>;
    using HostLookupSource = std::function<QList<QHostAddress>(const QString &host)>;
    static void setLocalAddressSource(LocalAddressSource source);
    static void setHostLookupSource(HostLookupSource source);

    // Files, folders and resources -----------------------------------------------------------

    // Removes the folder with everything in it; true also when it does not exist.
    bool deleteCompleteFolder(QString folder);
    // Copies source, as a folder of the same name, into targetParent. mode is a CopyMode; any
    // other value skips files that cannot be copied.
    bool copyCompleteFolder(QString source, QString targetParent, int mode, bool showProgress);
    // Registers a compiled resource file once per process; true when it is registered.
    bool loadRessource(QString file);
    // Releases a file registered by loadRessource; true also when it never was.
    bool unloadRessource(QString file);
    // Size of the file system that holds path and the bytes free for the calling user.
    bool getFreeTotalSpace(QString path, qint64 &totalBytes, qint64 &freeBytes);
    // Opens a web link, a mail address or a file with the desktop's application for it. Other
    // schemes are refused. With a session id nothing is logged (the session logs itself).
    bool openUrlByDesktopService(const QString &url, const QString &sessionId);

    // The call that hands a link to the desktop (QDesktopServices::openUrl by default). Tests
    // replace it so that nothing is really opened; an empty function restores the default.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    static void setUrlOpener(UrlOpener opener);

    // Pixmaps, icons and text drawing (GUI thread) ------------------------------------------

    // The image found by checkImagePath, cached under name for the life of the process.
    QPixmap createPixmap(const QString &name, const QString &baseDir);
    // The image scaled into size (aspect ratio kept), cached per name and size.
    QPixmap createPixmap(const QString &name, const QSize &size, const QString &baseDir);
    bool isPixmapCached(const QString &key);
    void addPixmapToCache(const QString &key, const QPixmap &pixmap);
    void removePixmapFromCache(const QString &key);
    QIcon createIcon(const QString &name, const QString &baseDir);

    // A key cap showing the key's name ("Shift+F1" to "Shift+F12" as "F13" to "F24").
    QIcon createFunctionKeyIcon(const QString &keyName, const QFont &font);
    // An option button showing a text of up to two characters.
    QIcon createOptionButtonIcon(const QString &text, QFont font);
    QPixmap createOverlayPixmap(const QPixmap &base, QPixmap overlay, int x, int y, double opacity);
    // Paints text into rect (the whole pixmap when rect is empty), fitted to it when fit is set.
    void paintTextOnPixmap(QPixmap &pixmap, const QString &text, QFont &font, const QColor &color, QRectF rect,
                           int flags, bool fit);

    // Scales a point-sized font so that the word-wrapped text fills rect.
    void changeFontPointSizeForRect(const QString &text, const QRectF &rect, QFont &font);
    // The largest size, counting up from the font's pixel size, at which text still fits.
    int getMaxFontPointSize(const QString &text, QFont font, int height, int width, int flags,
                            QRect *boundingRect);

    // Host screens lay elements out on a grid of character cells.
    QSizeF calculateRasterSize(const QFont &font, bool wide);
    // A pixel position as a 1-based raster coordinate in half cells.
    static double toHalfStepRasterSize(double position, double rasterSize);
    // The same for a point in widget, using its "mRasterSize" property and contents margins.
    static QPointF toHalfStepRasterSize(QPointF position, QWidget *widget);
    int convertPixelDimensions(const int &pixels);

    // Sets, replaces or removes (value empty or equal to defaultValue) one attribute of the
    // widget's own style-sheet block " Class{ attribute value; } ".
    void setCSSAttribute(QWidget *widget, QString attribute, QString value, QString defaultValue);
    // Selects, in every enclosing tab widget, the page that holds widget.
    static void ensureWidgetBecomesVisible(QWidget *widget);

    // System information and text utilities -------------------------------------------------

    static QHash<QString, qint64> retrieveSystemMemoryInfo();
    static QString retrieveSystemMemoryInfoString();
    static QHash<QString, qint64> retrieveProcessMemoryInfo();
    static QString retrieveProcessMemoryInfoString();
    // Three DEBUG lines on the machine's and the process's memory, tagged with tag.
    void printMemory(QString tag);
    // Plays the sound through the installed BeepSink; unknown types play nothing.
    static void beep(BeepSoundType type);
    // "QEvent::Name(n)" with the names Qt 4.8 gave the values.
    static QString convertEventTypeToString(QEvent::Type type);

    static QString shortDayName(int day);
    static QString shortMonthName(int month);
    // Offset from UTC as "+hhmm" / "-hhmm".
    static QString diffToUTC(QDateTime dateTime);
    // Completes a two-digit year inside the window that ends with the two-digit-year bound.
    bool createCentury(int twoDigitYear, int &year);
    // The last year the window of two-digit years reaches (default 2049); programs set it from
    // their settings. Values outside 100..9999 are refused.
    static bool setTwoDigitYearMax(int year);
    static int getTwoDigitYearMax();

    // "0x1B" -> "Ctrl+[" for control characters 0 to 31.
    bool convertHexToCrtlNotation(const QString &hex, QString &notation);
    QString leftTrim(const QString &text);
    QString rightTrim(const QString &text);
    // Cuts text into lines of at most width characters, at line breaks and blanks.
    QStringList splitText(const QString &text, int width);
    // The text between two markers; with remove it is cut out of text.
    static QString getTextBetweenSearchText(QString &text, const QString &startText, const QString &endText,
                                            int &startPos, int &endPos, bool remove);
    // A character scrambler with a caller-supplied key. It hides, it does not protect.
    QString encryptString(QString text, QString key);
    QString decryptString(QString text, QString key);

private:
    Duravo();
    ~Duravo();
    Q_DISABLE_COPY(Duravo)

    void cleanCopyDialog(QProgressDialog *&dialog);

    const std::unique_ptr<DuravoPrivate> d;
};

DURAVO_EXPORT Duravo *GetDuravo();

Q_DECLARE_METATYPE(Duravo::TransmissionState)
Q_DECLARE_METATYPE(Duravo::PopupMessageType)

#pragma once
// The print manager's settings keys, each named once with its default, and the one way to read
// and write them. The instance settings object belongs to the host and is shared by the
// job-list thread, the transformation threads and the configuration dialog: every access here
// holds the plug-in's settings guard, and writers use full keys (or a GroupEditor, which holds
// the guard for its whole group), so no reader ever sees the object inside another group.

#include <QString>
#include <QVariant>

#include <functional>

class QMutex;
class ZAVConfig;

class TyphorSettings
{
public:
    enum Key {
        // Edited by the configuration dialog, in the order it writes them.
        StartType,
        PRTMNGName,
        PRTSESSOutq,
        PRTSESSPrinterName,
        PRTSESSDevModeSettings,
        PRTSRVPort,
        PRTSRVXSLPath,
        MailServerIP,
        MailServerPort,
        MailSender,
        PrintPdf,
        SavePdf,
        OpenPdf,
        PrintRaw,
        SaveXML,
        SaveXSL,
        SaveJobLogAlways,
        SavePdfOutputPath,
        SaveXMLOutputPath,
        SaveXSLOutputPath,
        SaveJobLogOutputPath,
        FOPNumber,
        FOPMaxMemSize,
        FOPNumberGen2,
        FOPMaxMemSizeGen2,
        FOPSaveTransformationLog,
        PDFToolsUseLocalEMF,
        PDFToolsRendererOptions,
        PDFToolsUsePDFMergeSplitApi,
        LoggingLevel,
        LoggingMaxFileAge,
        // Read at run time only.
        StopWaitTime,
        PRTSVRTLGLEN,
        PRTSVRSTXETX,
        FOPParams,
        DeleteXmlIfFinished,
        DeleteXslIfFinished,
        DeleteResultIfFinished,
        DeleteFinishedPrtJob,
        SaveRawPrint,
        SaveRawPrintOutputPath,
        CpyToDir,
        AlwaysCpyTo,
        PDFToolsOrientation,
        PDFToolsPaperSize,
        PDFToolsRotatePage,
        PDFToolsFitPage,
        PDFToolsDuplexMode,
        MailAuthMode,
        MailAuthUser,
        MailAuthPwd,
        MailRecipients,
        MailCCRecipients,
        MailBCCRecipients,
        MailSubject,
        MailMessage,
        InstanceKeyCount,
        // Global settings (read only).
        GlobalServiceMode = InstanceKeyCount, // "Plugins/%1/ServiceMode" with the instance key
        GlobalVersion,
        GlobalProfilname,
        GlobalMLTSRVHOST1,
        GlobalMLTSRVPORT1,
        GlobalUseSSL,
        KeyCount
    };

    // The key as stored ("PDFTools/Orientation", ...); the global service-mode key keeps its %1.
    static QString name(Key key);
    // The default of the run-time readers.
    static QVariant defaultValue(Key key);
    // The default the configuration dialog shows, where it differs from the readers'.
    static QVariant dialogDefault(Key key);
    static bool isGlobal(Key key);
    // The keys the configuration dialog writes, in its order.
    static QList<Key> dialogKeys();

    // Reads an instance key (inside the instance group) or a global key, with its default; a
    // present key wins even when empty. Reads from a given settings object take the same guard.
    static QVariant value(Key key);
    static QVariant value(Key key, const QVariant &defaultValue);
    static QVariant value(ZAVConfig *config, Key key);
    static QVariant value(ZAVConfig *config, Key key, const QVariant &defaultValue);
    static QVariant globalValue(Key key, const QString &instanceKey = QString());
    // Whether the instance group holds the key at all.
    static bool contains(Key key);
    // Writes an instance key of the given instance ("Instances/<instanceKey>/<key>").
    static void setValue(const QString &instanceKey, Key key, const QVariant &value);
    static void remove(const QString &instanceKey, Key key);
    // Writes pending changes and takes in what others wrote to the file.
    static void sync();
    // Takes in what others wrote to the instance settings file: reads it again (as sync does)
    // when it changed since the last time, which otherwise costs one look at the file's
    // status. Changes of this process reach the file as the settings object writes them.
    static void reread();
    // Runs fn on the instance settings object under the guard (null when there is none).
    static void withInstanceConfig(const std::function<void(ZAVConfig *)> &fn);

    // A writer that enters an instance group; it holds the guard until it is destroyed, so
    // readers in other threads wait instead of reading inside the group.
    class GroupEditor
    {
    public:
        explicit GroupEditor(const QString &group, ZAVConfig *config = nullptr);
        ~GroupEditor();
        GroupEditor(const GroupEditor &) = delete;
        GroupEditor &operator=(const GroupEditor &) = delete;

        QVariant value(Key key) const;
        void setValue(Key key, const QVariant &value);
        void remove(Key key);
        ZAVConfig *config() const { return mConfig; }

    private:
        ZAVConfig *mConfig;
    };

    // "MLTCLDTLG PORT=%1 TLGLEN=%2 " and "STXETX" from the print-server keys.
    static QString printServerConnection(int port);
    // "DeleteFinishedPrtJob" as seconds (hh:mm:ss; absent or unreadable gives 0).
    static int finishedJobRetentionSeconds();
};

#pragma once
// One print job as it travels through the print manager: the host's settings for it, its data
// sections, its identity, its processing state with stage timings, the error types it
// collected, its job log and its status feedback for the host.
//
// Jobs cross threads by value through queued signals. A copy shares the three data sections,
// the job log file and the feedback record with the job it was made from; everything else is
// copied. The log file and the feedback record carry a lock of their own, since the job list
// builds the feedback document while a transformation copy may still add entries.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct RenamedFolders;

class QFile;
class ZAVConfig;

// One byte array that every copy of a job shares; writing through one handle is seen by all.
class SharedByteArray
{
public:
    SharedByteArray();

    QByteArray data() const;
    void setData(const QByteArray &data);
    void append(const QByteArray &data);
    void clear();
    bool isEmpty() const;
    int size() const;
    bool sharesWith(const SharedByteArray &other) const;

private:
    struct Bytes
    {
        QByteArray data;
    };
    QSharedPointer<Bytes> d;
};

// One entry of a job's status feedback.
struct FeedbackEntry
{
    int state = 2; // 0 success, 1 error, 2 information
    QString message;
    QString timestamp;
};

// The pending feedback entries of a job and its outcome so far (-1 none, 0 success, 1 error).
// Shared by the copies of a job; the lock lets one thread add entries while another takes them.
class FeedbackRecord
{
public:
    void add(int state, const QString &message, const QString &timestamp);
    // The global state and the entries, taken out of the record in one step; nothing when
    // there is no outcome or no entry yet.
    bool take(int *globalState, QList<FeedbackEntry> *entries);
    int globalState() const;
    int entryCount() const;
    // The folders the job's images were renamed into, on their way to the disk: what the host
    // is told of comes after them.
    void addImageFolders(const std::shared_ptr<RenamedFolders> &folders);
    QVector<std::shared_ptr<RenamedFolders>> imageFolders() const;

private:
    mutable QMutex mMutex;
    QList<FeedbackEntry> mEntries;
    int mGlobalState = -1;
    QVector<std::shared_ptr<RenamedFolders>> mImageFolders;
};

class PrtJob : public QObject
{
    Q_OBJECT

public:
    enum State {
        Undefined = -1,
        Downloading = 1000,
        Ready = 1001,
        WaitForHandling = 1002,
        Handling = 1003,
        Transforming = 1004,
        Printing = 1005,
        SendingMail = 1006,
        CopyingTo = 1007,
        PartiallyFinished = 1500,
        Finished = 2000,
        FinishedWithError = 2001
    };
    Q_ENUM(State)

    enum ErrorType {
        NoError = 0,
        DownloadError = 1,
        SettingsError = 2,
        HandlingError = 4,
        TransformationError = 8,
        PrintError = 16,
        MailError = 32,
        CopyToOrderError = 64,
        MergePdfError = 128
    };
    Q_ENUM(ErrorType)

    enum OutputFlag { NoOrder = 0, Print = 1, Mail = 2, PrintDisabled = 4, CopyTo = 8 };
    enum OutputFormat { Invalid = -1, Pdf = 0, Raw = 1, ExtPdf = 2 };

    explicit PrtJob(bool feedbackActive = false, QObject *parent = nullptr);
    PrtJob(const PrtJob &other);
    ~PrtJob() override;

    // --- plain values --------------------------------------------------------------------
    QByteArray getOutq() const { return mOutq; }
    void setOutq(const QByteArray &v) { mOutq = v; }
    QByteArray getLayout() const { return mLayout; }
    void setLayout(const QByteArray &v) { mLayout = v; }
    QByteArray getCharset() const { return mCharset; }
    void setCharset(const QByteArray &v) { mCharset = v; }
    QByteArray getUser() const { return mUser; }
    void setUser(const QByteArray &v) { mUser = v; }
    quint64 getJobNumber() const { return mJobNumber; }
    void setJobNumber(quint64 v) { mJobNumber = v; }
    SharedByteArray getXmlData() const { return mXmlData; }
    SharedByteArray getXslData() const { return mXslData; }
    SharedByteArray getResultData() const { return mResultData; }
    // Lets go of this job's handle on a data section; copies that still hold it keep the bytes.
    void dropXmlData() { mXmlData = SharedByteArray(); }
    void dropXslData() { mXslData = SharedByteArray(); }
    void dropResultData() { mResultData = SharedByteArray(); }
    int getOutputFlags() const { return mOutputFlags; }
    void setOutputFlags(int v) { mOutputFlags = v; }
    QString getPrinter() const { return mPrinter; }
    void setPrinter(const QString &v) { mPrinter = v; }
    QString getPrinterIp() const { return mPrinterIp; }
    void setPrinterIp(const QString &v) { mPrinterIp = v; }
    quint32 getPrinterPort() const { return mPrinterPort; }
    void setPrinterPort(quint32 v) { mPrinterPort = v; }
    QString getVersion() const { return mVersion; }
    void setVersion(const QString &v) { mVersion = v; }
    quint32 getCopies() const { return mCopies; }
    void setCopies(quint32 v) { mCopies = v; }
    QList<QByteArray> getAttachedFiles() const { return mAttachedFiles; }
    void setAttachedFiles(const QList<QByteArray> &v) { mAttachedFiles = v; }
    void addAttachedFile(const QByteArray &v) { mAttachedFiles.append(v); }
    int getOutputFormat() const { return mOutputFormat; }
    quint32 getSequenceNumber() const { return mSequenceNumber; }
    void setSequenceNumber(quint32 v) { mSequenceNumber = v; }
    quint32 getChainPart() const { return mChainPart; }
    void setChainPart(quint32 v) { mChainPart = v; }
    int getFopGeneration() const { return mFopGeneration; }
    void setFopGeneration(int v) { mFopGeneration = v; }
    QString getFileName() const { return mFileName; }
    void setFileName(const QString &v) { mFileName = v; }
    QDateTime getCreated() const { return mCreated; }
    void setCreated(const QDateTime &v) { mCreated = v; }
    QDateTime getFinished() const { return mFinished; }
    void setFinished(const QDateTime &v) { mFinished = v; }
    QDateTime getPrintTime() const { return mPrintTime; }
    void setPrintTime(const QDateTime &v) { mPrintTime = v; }
    int getDownloadMs() const { return mDownloadMs; }
    int getWaitMs() const { return mWaitMs; }
    int getTransformMs() const { return mTransformMs; }
    int getPrintMs() const { return mPrintMs; }
    int getState() const { return mState; }
    int getErrorTypes() const { return mErrorTypes; }
    QString getLastError() const { return mLastError; }
    // Every error text set on the job, in order: the cause a step found before the step's own
    // summary ("Cannot open the printer: …", then "Sending print job to printer failed.").
    QStringList getErrors() const { return mErrors; }
    QStringList getLogMessages() const { return mLogMessages; }
    bool hasLogFile() const { return !mLogFile.isNull(); }
    QString getLogFileName() const;
    bool getXmlLogged() const { return mXmlLogged; }
    bool getXslLogged() const { return mXslLogged; }
    bool getResultLogged() const { return mResultLogged; }
    ZAVConfig *getConfig() const { return mConfig; }
    void setConfig(ZAVConfig *v) { mConfig = v; }
    QString getMailTo() const { return mMailTo; }
    void setMailTo(const QString &v) { mMailTo = v; }
    QString getMailToCc() const { return mMailToCc; }
    void setMailToCc(const QString &v) { mMailToCc = v; }
    QString getMailToBcc() const { return mMailToBcc; }
    void setMailToBcc(const QString &v) { mMailToBcc = v; }
    QString getMailFrom() const { return mMailFrom; }
    void setMailFrom(const QString &v) { mMailFrom = v; }
    QString getMailSubject() const { return mMailSubject; }
    void setMailSubject(const QString &v) { mMailSubject = v; }
    QString getMailMessage() const { return mMailMessage; }
    void setMailMessage(const QString &v) { mMailMessage = v; }
    QString getMailServerIp() const { return mMailServerIp; }
    void setMailServerIp(const QString &v) { mMailServerIp = v; }
    int getMailServerPort() const { return mMailServerPort; }
    void setMailServerPort(int v) { mMailServerPort = v; }
    int getMailAuthMode() const { return mMailAuthMode; }
    void setMailAuthMode(int v) { mMailAuthMode = v; }
    QString getMailAuthUser() const { return mMailAuthUser; }
    void setMailAuthUser(const QString &v) { mMailAuthUser = v; }
    QString getMailAuthPwd() const { return mMailAuthPwd; }
    void setMailAuthPwd(const QString &v) { mMailAuthPwd = v; }
    bool getMergeAttachedPdfs() const { return mMergeAttachedPdfs; }
    void setMergeAttachedPdfs(int v) { mMergeAttachedPdfs = (v == 1); }
    QString getCpyToDir() const { return mCpyToDir; }
    void setCpyToDir(const QString &v) { mCpyToDir = v; }
    // The path of the document the copy-to output wrote last; empty before.
    QString getWrittenDocument() const { return mWrittenDocument; }
    QString getCpyToFile() const { return mCpyToFile; }
    void setCpyToFile(const QString &v) { mCpyToFile = v; }
    int getOrientation() const { return mOrientation; }
    int getPaperSize() const { return mPaperSize; }
    int getRotate() const { return mRotate; }
    int getPrintChain() const { return mPrintChain; }
    bool getFitPage() const { return mFitPage; }
    int getDefaultOrientation() const { return mDefaultOrientation; }
    int getDefaultPaperSize() const { return mDefaultPaperSize; }
    int getDefaultRotate() const { return mDefaultRotate; }
    bool getDefaultFitPage() const { return mDefaultFitPage; }
    int getDuplex() const { return mDuplex; }
    bool getPrintSettingsFromJob() const { return mPrintSettingsFromJob; }
    bool getFeedbackActive() const { return mFeedbackActive; }
    // The job came from an unauthenticated sender (the print server): the output steps confine
    // whatever such a job names.
    bool isUnauthenticated() const { return mUnauthenticated; }
    void setUnauthenticated(bool on) { mUnauthenticated = on; }

    // Print settings as the configuration gives them, for a job that set none itself.
    void setOrientationValue(int v) { mOrientation = v; }
    void setPaperSizeValue(int v) { mPaperSize = v; }
    void setRotateValue(int v) { mRotate = v; }
    void setFitPageValue(bool v) { mFitPage = v; }
    void setDuplexValue(int v) { mDuplex = v; }

    // --- setters with the document's rules ----------------------------------------------
    void setFitPage(const QString &value, bool asDefault);
    void setOrientation(const QString &value, bool asDefault);
    void setPaperSize(const QString &value, bool asDefault);
    void setRotate(const QString &value, bool asDefault);
    void setDuplex(const QString &value);
    void setPrintChain(const QString &value);
    void setOutputFormat(const QString &value);
    void setPrintFlag(const QString &value);
    void setMailFlag(const QString &value);
    void setCopyToFlag(const QString &value);

    // --- state, identity, errors -----------------------------------------------------------
    void setState(const State &state);
    QString getStateName() const;
    static QString stateName(int state);
    QString getIdText() const;
    QString getTimingText() const;
    QString getErrorTypesText() const;
    static QString errorTypesText(int errorTypes);
    void setError(ErrorType type, const QString &message);

    // --- job files -----------------------------------------------------------------------
    // Writes data into folder/fileName (an empty folder is the plug-in folder's sub-folder
    // named kind, a relative one lies below the plug-in folder) and returns the native path;
    // empty when nothing was written. The write is atomic: a failure leaves an existing file
    // as it was. Kind "COPYTO" never replaces: it numbers the file name instead.
    static QString writeToFile(QString fileName, QByteArray data, QString folder, QString kind);
    // The same for a file name and folder that come from a peer: both must stay inside root
    // (links included); a refusal returns empty and gives its reason.
    static QString writeToFileInside(const QString &root, QString fileName, QByteArray data, QString folder,
                                     QString kind, QString *reason);
    // The folder a peer's path names, inside root; empty with a reason when it leaves root.
    static QString resolveInside(const QString &root, const QString &path, QString *reason);
    // The folder a job's copy-to folder names: a relative one (or an absolute one inside it)
    // inside root, as resolveInside; an absolute one elsewhere, a hand-over place, where this
    // user may write it, and never in the system's folders (/bin, /boot, /dev, /etc, /lib*,
    // /opt, /proc, /run, /sbin, /snap, /sys, /usr, /var but /var/tmp, the root itself) nor in
    // the program's own installation, also not through a link. Empty with a reason when refused.
    static QString resolveCopyToFolder(const QString &root, const QString &folder, QString *reason);
    // Why copy-to output may not go to the folder (the system's folders, the program's own, a
    // link that leads nowhere); empty when it may.
    static QString copyToPlaceRefusal(const QString &path);
    // The copy-to output of a processed job: the result data into the job's copy-to folder
    // inside the copy-to root. Records the outcome on the job; returns the written path.
    QString writeCopyToOutput();
    // The result data into a hand-over folder elsewhere (fullName: folder and file name, checked
    // by name): the folder opened by descriptor, checked again as found, missing folders made, the
    // document under the first free name. The written path; empty with the reason.
    QString writeHandOver(const QString &fullName, QString *reason);
    // Root of the copy-to output: "CpyToDir" (a relative one below the copy-to base), else the
    // copy-to base (TyphorCTRL::copyToBase).
    static QString copyToRoot();

    // --- job log -------------------------------------------------------------------------
    bool openPrtJobLogFile(QString folder);
    void writeJobLogEntry(QStringList lines, bool openIfNeeded);
    void writeLastErrorToJobLog();
    void closePrtJobLogFile();
    // The job's id text made safe for a file name.
    QString getFileSafeIdText() const;

    // --- status feedback -----------------------------------------------------------------
    void addFeedbackEntry(int state, QString message);
    QByteArray getStatusFeedbackData();
    void triggerStatusFeedback();
    // The folders this job's images were renamed into (null: none to wait for); every copy of
    // the job waits for them before its status is told.
    void noteImageFolders(const std::shared_ptr<RenamedFolders> &folders);
    int getFeedbackGlobalState() const;
    int getFeedbackEntryCount() const;

signals:
    void signSendFeedbackData(QByteArray data);

private:
    void setNumberSetting(const QString &value, bool asDefault, int &field, int &defaultField);
    QByteArray buildJobLogEntry(const QStringList &lines);

    struct LogFile;

    QByteArray mOutq;
    QByteArray mLayout;
    QByteArray mCharset;
    QByteArray mUser;
    quint64 mJobNumber = 0;
    SharedByteArray mXmlData;
    SharedByteArray mXslData;
    SharedByteArray mResultData;
    int mOutputFlags = 0;
    QString mPrinter;
    QString mPrinterIp;
    quint32 mPrinterPort = 0;
    QString mVersion;
    quint32 mCopies = 1;
    QList<QByteArray> mAttachedFiles;
    int mOutputFormat = -1;
    quint32 mSequenceNumber = 0;
    quint32 mChainPart = 0;
    int mFopGeneration = 1;
    QString mFileName;
    QDateTime mCreated;
    QDateTime mFinished;
    QDateTime mPrintTime;
    qint64 mTimer = 0; // start of the current stage, monotonic milliseconds
    int mDownloadMs = 0;
    int mWaitMs = 0;
    int mTransformMs = 0;
    int mPrintMs = 0;
    int mState = Undefined;
    int mErrorTypes = NoError;
    QString mLastError;
    QStringList mErrors;
    QStringList mLogMessages;
    QSharedPointer<LogFile> mLogFile;
    bool mXmlLogged = false;
    bool mXslLogged = false;
    bool mResultLogged = false;
    ZAVConfig *mConfig = nullptr;
    QString mMailTo;
    QString mMailToCc;
    QString mMailToBcc;
    QString mMailFrom;
    QString mMailSubject;
    QString mMailMessage;
    QString mMailServerIp;
    int mMailServerPort = -1;
    int mMailAuthMode = -1;
    QString mMailAuthUser;
    QString mMailAuthPwd;
    bool mMergeAttachedPdfs = false;
    QString mCpyToDir;
    QString mCpyToFile;
    QString mWrittenDocument;
    int mOrientation = -2;
    int mPaperSize = -1;
    int mRotate = 0;
    int mPrintChain = 0;
    bool mFitPage = false;
    int mDefaultOrientation = -2;
    int mDefaultPaperSize = -1;
    int mDefaultRotate = 0;
    bool mDefaultFitPage = false;
    int mDuplex = -1;
    bool mPrintSettingsFromJob = false;
    QSharedPointer<FeedbackRecord> mFeedback;
    bool mFeedbackActive = false;
    bool mUnauthenticated = false;
};

Q_DECLARE_METATYPE(PrtJob)

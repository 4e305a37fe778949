#pragma once
// The stereo camera library as the stereo camera worker sees it: a process-wide tree of items
// addressed by paths ("/Cameras/BySerialNo", children by index as "\#<n>"), typed reads and
// writes, binary items and commands run through "/Execute". Every call reports a return code
// (0 on success) the way the vendor's C interface does; NxLibItem turns a code other than 0 into
// an NxLibException, as the vendor's wrapper classes do.
//
// The vendor's library is not part of the distribution. Without it (the default build) the
// process-wide instance answers every call with a code that names the missing library; a build
// made with the vendor's kit (ZAV_WITH_NXLIB) installs the real one. Tests and benchmarks install
// a simulated library of their own with setInstance.

#include "gadrel_export.h"

#include <QByteArray>
#include <QString>

namespace NxLib {

enum ItemType { TypeInvalid = 0, TypeNull = 1, TypeNumber = 2, TypeString = 3, TypeBool = 4, TypeArray = 5,
                TypeObject = 6 };

enum ReturnCode {
    OperationSucceeded = 0,
    CannotCreateItem = 1,
    CouldNotInterpretJsonText = 2,
    ItemInexistent = 3,
    CouldNotOpenPort = 6,
    InternalError = 7,
    Timeout = 8,
    NotConnected = 9,
    CouldNotLockTree = 12,
    ItemTypeNotCompatible = 13,
    BufferTooSmall = 15,
    BufferNotDivisibleByElementSize = 16,
    ExecutionFailed = 17,
    DebugMessageOverflow = 18,
};

// The path of child index of an item.
GADREL_EXPORT QByteArray childPath(const QByteArray &path, int index);
// The path of a named item below another ("a" + "b/c" -> "a/b/c").
GADREL_EXPORT QByteArray subPath(const QByteArray &path, const QByteArray &relative);

} // namespace NxLib

class GADREL_EXPORT NxLibException
{
public:
    NxLibException(QByteArray path, int code, QString text)
        : mPath(std::move(path)), mCode(code), mText(std::move(text)) {}
    const QByteArray &itemPath() const { return mPath; }
    int errorCode() const { return mCode; }
    const QString &errorText() const { return mText; }

private:
    QByteArray mPath;
    int mCode;
    QString mText;
};

class GADREL_EXPORT NxLibApi
{
public:
    virtual ~NxLibApi();

    virtual void initialize(int *result, bool waitForInitialCameraRefresh) = 0;
    virtual void openTcpPort(int *result, int port, int *openedPort) = 0;

    virtual int getCount(int *result, const QByteArray &path) = 0;
    virtual int getType(int *result, const QByteArray &path) = 0;
    virtual QString getString(int *result, const QByteArray &path) = 0;
    virtual int getInt(int *result, const QByteArray &path) = 0;
    virtual double getDouble(int *result, const QByteArray &path) = 0;
    virtual bool getBool(int *result, const QByteArray &path) = 0;
    virtual QString getJson(int *result, const QByteArray &path, bool prettyPrint, int numberPrecision,
                            bool allowScientificFormat) = 0;
    virtual void getBinaryInfo(int *result, const QByteArray &path, int *width, int *height, int *channels,
                               int *bytesPerElement, bool *isFloat, double *timestamp) = 0;
    virtual void getBinary(int *result, const QByteArray &path, void *destination, int bufferSize, int *bytesCopied,
                           double *timestamp) = 0;

    virtual void setJson(int *result, const QByteArray &path, const QString &json, bool onlyWritableNodes) = 0;
    virtual void setString(int *result, const QByteArray &path, const QString &value) = 0;
    virtual void setBool(int *result, const QByteArray &path, bool value) = 0;
    virtual void setInt(int *result, const QByteArray &path, int value) = 0;
    virtual void setDouble(int *result, const QByteArray &path, double value) = 0;

    // Waits until the item has the type (a command has finished when "/Execute/Command" is null).
    virtual void waitForType(int *result, const QByteArray &path, int type, bool waitForChange) = 0;

    // The library's text for a return code, used in exceptions.
    virtual QString translateReturnCode(int code) const = 0;

    // The library of the process; never null.
    static NxLibApi *instance();
    // Replaces the library of the process (not owned; null restores the built-in one).
    static void setInstance(NxLibApi *api);
};

// An item of the tree whose calls raise NxLibException on a code other than 0.
class GADREL_EXPORT NxLibItem
{
public:
    NxLibItem() = default;
    NxLibItem(NxLibApi *api, QByteArray path) : mApi(api), mPath(std::move(path)) {}

    NxLibItem operator[](const char *name) const;
    NxLibItem operator[](const QByteArray &name) const;
    NxLibItem operator[](int index) const;

    const QByteArray &path() const { return mPath; }
    NxLibApi *api() const { return mApi; }

    int count() const;
    // The item's type; a missing item is TypeInvalid, without raising.
    int type() const;
    bool exists() const;
    bool isString() const;
    QString asString() const;
    int asInt() const;
    double asDouble() const;
    QString asJson(bool prettyPrint = false, int numberPrecision = 18, bool allowScientificFormat = false) const;

    void setJson(const QString &json, bool onlyWritableNodes = false) const;
    void set(const QString &value) const;
    void set(const char *value) const;
    void set(bool value) const;
    void set(int value) const;
    void set(double value) const;

private:
    void check(int result) const;

    NxLibApi *mApi = nullptr;
    QByteArray mPath;
};

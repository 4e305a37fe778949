/*
 * Turns item paths and return codes into a small C++ tree interface. NxLibApi::instance() picks
 * the library, either the one installed with setInstance or the built-in one, and an NxLibItem
 * carries such a pointer together with a path. Indexing an item only builds a longer path and
 * calls nothing; a typed read or write then sends the whole path to the library and throws
 * NxLibException on a failure code. The installed library pointer is shared by the process, but an
 * item keeps the library it was made with, so a later setInstance does not reach existing items.
 */
#include "nxlibapi.h"

namespace NxLib {

// The index gets a "\#" prefix, so child 2 of "/Cameras" is "/Cameras/\#2" and differs from a
// child named "2".
QByteArray childPath(const QByteArray &path, int index)
{
    return path + "/\\#" + QByteArray::number(index);
}

QByteArray subPath(const QByteArray &path, const QByteArray &relative)
{
    // An absolute name replaces the base, so "/Execute" leads to the same item from anywhere in
    // the tree.
    if (relative.startsWith('/'))
        return relative;
    if (path.isEmpty())
        return '/' + relative;
    // A base of "/" already ends in the separator: "/" with "Cameras" gives "/Cameras", not
    // "//Cameras".
    if (path.endsWith('/'))
        return path + relative;
    return path + '/' + relative;
}

} // namespace NxLib

namespace {

// The library of a build without the vendor's kit: every call fails with "not connected", so the
// worker's opening reports the missing library once and captures fail at their first call.
class MissingNxLib final : public NxLibApi
{
public:
    void initialize(int *result, bool) override { *result = NxLib::NotConnected; }
    void openTcpPort(int *result, int, int *) override { *result = NxLib::NotConnected; }
    int getCount(int *result, const QByteArray &) override { return fail(result, 0); }
    int getType(int *result, const QByteArray &) override { return fail(result, NxLib::TypeInvalid); }
    QString getString(int *result, const QByteArray &) override { return fail(result, QString()); }
    int getInt(int *result, const QByteArray &) override { return fail(result, 0); }
    double getDouble(int *result, const QByteArray &) override { return fail(result, 0.0); }
    bool getBool(int *result, const QByteArray &) override { return fail(result, false); }
    QString getJson(int *result, const QByteArray &, bool, int, bool) override { return fail(result, QString()); }
    // The output arguments stay untouched here, so a caller must look at the code before reading
    // them.
    void getBinaryInfo(int *result, const QByteArray &, int *, int *, int *, int *, bool *, double *) override
    {
        *result = NxLib::NotConnected;
    }
    void getBinary(int *result, const QByteArray &, void *, int, int *, double *) override
    {
        *result = NxLib::NotConnected;
    }
    void setJson(int *result, const QByteArray &, const QString &, bool) override { *result = NxLib::NotConnected; }
    void setString(int *result, const QByteArray &, const QString &) override { *result = NxLib::NotConnected; }
    void setBool(int *result, const QByteArray &, bool) override { *result = NxLib::NotConnected; }
    void setInt(int *result, const QByteArray &, int) override { *result = NxLib::NotConnected; }
    void setDouble(int *result, const QByteArray &, double) override { *result = NxLib::NotConnected; }
    void waitForType(int *result, const QByteArray &, int, bool) override { *result = NxLib::NotConnected; }
    QString translateReturnCode(int) const override
    {
        return QStringLiteral("The stereo camera library is not available in this build.");
    }

private:
    // Writes the code and hands back a neutral value of the getter's own return type, which lets a
    // getter be one expression.
    template<typename T>
    static T fail(int *result, T value)
    {
        *result = NxLib::NotConnected;
        return value;
    }
};

NxLibApi *builtInLibrary();

// Returned by reference so that setInstance can assign through it; null means that nothing is
// installed and the built-in library answers.
NxLibApi *&currentLibrary()
{
    static NxLibApi *current = nullptr;
    return current;
}

} // namespace

#ifdef ZAV_WITH_NXLIB
NxLibApi *createVendorNxLib();
namespace {
NxLibApi *builtInLibrary()
{
    // Created on the first call, so a process does not create the vendor's object while a library
    // of its own is installed.
    static NxLibApi *vendor = createVendorNxLib();
    return vendor;
}
} // namespace
#else
namespace {
NxLibApi *builtInLibrary()
{
    static MissingNxLib missing;
    return &missing;
}
} // namespace
#endif

NxLibApi::~NxLibApi() = default;

NxLibApi *NxLibApi::instance()
{
    NxLibApi *api = currentLibrary();
    return api ? api : builtInLibrary();
}

void NxLibApi::setInstance(NxLibApi *api)
{
    currentLibrary() = api;
}

NxLibItem NxLibItem::operator[](const char *name) const
{
    return NxLibItem(mApi, NxLib::subPath(mPath, QByteArray(name)));
}

NxLibItem NxLibItem::operator[](const QByteArray &name) const
{
    return NxLibItem(mApi, NxLib::subPath(mPath, name));
}

NxLibItem NxLibItem::operator[](int index) const
{
    return NxLibItem(mApi, NxLib::childPath(mPath, index));
}

void NxLibItem::check(int result) const
{
    // The text is fetched only on failure, and the item's path travels with the code so that the
    // catcher knows which access failed.
    if (result != NxLib::OperationSucceeded)
        throw NxLibException(mPath, result, mApi->translateReturnCode(result));
}

int NxLibItem::count() const
{
    int result = 0;
    const int value = mApi->getCount(&result, mPath);
    check(result);
    return value;
}

int NxLibItem::type() const
{
    int result = 0;
    const int value = mApi->getType(&result, mPath);
    // Only this code becomes a plain answer; others, such as NotConnected, still throw, so
    // exists() and isString() can throw too.
    if (result == NxLib::ItemInexistent)
        return NxLib::TypeInvalid;
    check(result);
    return value;
}

bool NxLibItem::exists() const
{
    return type() != NxLib::TypeInvalid;
}

bool NxLibItem::isString() const
{
    return type() == NxLib::TypeString;
}

QString NxLibItem::asString() const
{
    int result = 0;
    QString value = mApi->getString(&result, mPath);
    check(result);
    return value;
}

int NxLibItem::asInt() const
{
    int result = 0;
    const int value = mApi->getInt(&result, mPath);
    check(result);
    return value;
}

double NxLibItem::asDouble() const
{
    int result = 0;
    const double value = mApi->getDouble(&result, mPath);
    check(result);
    return value;
}

QString NxLibItem::asJson(bool prettyPrint, int numberPrecision, bool allowScientificFormat) const
{
    int result = 0;
    QString value = mApi->getJson(&result, mPath, prettyPrint, numberPrecision, allowScientificFormat);
    check(result);
    return value;
}

void NxLibItem::setJson(const QString &json, bool onlyWritableNodes) const
{
    int result = 0;
    mApi->setJson(&result, mPath, json, onlyWritableNodes);
    check(result);
}

void NxLibItem::set(const QString &value) const
{
    int result = 0;
    mApi->setString(&result, mPath, value);
    check(result);
}

// Without this overload a string literal would pick set(bool), since pointer to bool is a built-in
// conversion while QString needs a user-defined one, and the item would become true.
void NxLibItem::set(const char *value) const
{
    set(QString::fromUtf8(value));
}

void NxLibItem::set(bool value) const
{
    int result = 0;
    mApi->setBool(&result, mPath, value);
    check(result);
}

void NxLibItem::set(int value) const
{
    int result = 0;
    mApi->setInt(&result, mPath, value);
    check(result);
}

void NxLibItem::set(double value) const
{
    int result = 0;
    mApi->setDouble(&result, mPath, value);
    check(result);
}

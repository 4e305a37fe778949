// The camera library interface over the vendor's NxLib C functions; built only with
// ZAV_WITH_NXLIB, where the vendor's kit is installed.

#include "nxlibapi.h"

#include <nxLib.h>

#include <QVector>

namespace {

// Each method that reports a code gives the C function a local int32_t and copies it to the
// caller's int, so the two pointer types are never mixed. Codes and item types pass through
// unchanged, which means that the ReturnCode and ItemType numbers must match the library's.
// Failures are reported only as codes here; NxLibItem turns them into exceptions. The class keeps
// no state of its own.
class VendorNxLib final : public NxLibApi
{
public:
    void initialize(int *result, bool wait) override
    {
        int32_t code = 0;
        nxLibInitialize(&code, wait);
        *result = code;
    }
    void openTcpPort(int *result, int port, int *openedPort) override
    {
        int32_t code = 0;
        int32_t opened = 0;
        nxLibOpenTcpPort(&code, port, &opened);
        // The opened port is optional for the caller, unlike the outputs of getBinaryInfo, which
        // are written without a null check.
        if (openedPort)
            *openedPort = opened;
        *result = code;
    }
    int getCount(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        // The value is returned on a failure too, so it counts only when the code is 0.
        const int value = nxLibGetCount(&code, path.constData());
        *result = code;
        return value;
    }
    int getType(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        const int value = nxLibGetType(&code, path.constData());
        *result = code;
        return value;
    }
    QString getString(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        const char *value = nxLibGetString(&code, path.constData());
        *result = code;
        // The text is copied into a QString at once, so callers hold no pointer into the library's
        // memory. A failure or a null pointer gives a null QString; the code, not the text, tells
        // whether the read worked.
        return code == 0 && value ? QString::fromUtf8(value) : QString();
    }
    int getInt(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        const int value = nxLibGetInt(&code, path.constData());
        *result = code;
        return value;
    }
    double getDouble(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        const double value = nxLibGetDouble(&code, path.constData());
        *result = code;
        return value;
    }
    bool getBool(int *result, const QByteArray &path) override
    {
        int32_t code = 0;
        const bool value = nxLibGetBool(&code, path.constData());
        *result = code;
        return value;
    }
    QString getJson(int *result, const QByteArray &path, bool prettyPrint, int numberPrecision,
                    bool allowScientificFormat) override
    {
        int32_t code = 0;
        const char *value = nxLibGetJson(&code, path.constData(), prettyPrint, numberPrecision, allowScientificFormat);
        *result = code;
        return code == 0 && value ? QString::fromUtf8(value) : QString();
    }
    void getBinaryInfo(int *result, const QByteArray &path, int *width, int *height, int *channels,
                       int *bytesPerElement, bool *isFloat, double *timestamp) override
    {
        int32_t code = 0;
        // Zeros to start with, so the outputs are defined even if the library fails without
        // writing them.
        int32_t w = 0, h = 0, c = 0, b = 0, f = 0;
        double t = 0.0;
        nxLibGetBinaryInfo(&code, path.constData(), &w, &h, &c, &b, &f, &t);
        *result = code;
        *width = w;
        *height = h;
        *channels = c;
        *bytesPerElement = b;
        *isFloat = f != 0;
        *timestamp = t;
    }
    void getBinary(int *result, const QByteArray &path, void *destination, int bufferSize, int *bytesCopied,
                   double *timestamp) override
    {
        int32_t code = 0;
        int32_t copied = 0;
        // The destination must hold bufferSize bytes; 640 by 480 pixels with 3 channels of 4 bytes
        // need 640 * 480 * 3 * 4 = 3686400. The timestamp pointer goes straight to the library,
        // while the byte count takes the detour through an int32_t.
        nxLibGetBinary(&code, path.constData(), destination, bufferSize, &copied, timestamp);
        *result = code;
        *bytesCopied = copied;
    }
    void setJson(int *result, const QByteArray &path, const QString &json, bool onlyWritableNodes) override
    {
        int32_t code = 0;
        // The temporary from toUtf8() lives until the end of this statement, which covers the
        // call; a constData() pointer kept in a variable would dangle afterwards.
        nxLibSetJson(&code, path.constData(), json.toUtf8().constData(), onlyWritableNodes);
        *result = code;
    }
    void setString(int *result, const QByteArray &path, const QString &value) override
    {
        int32_t code = 0;
        nxLibSetString(&code, path.constData(), value.toUtf8().constData());
        *result = code;
    }
    void setBool(int *result, const QByteArray &path, bool value) override
    {
        int32_t code = 0;
        nxLibSetBool(&code, path.constData(), value);
        *result = code;
    }
    void setInt(int *result, const QByteArray &path, int value) override
    {
        int32_t code = 0;
        nxLibSetInt(&code, path.constData(), value);
        *result = code;
    }
    void setDouble(int *result, const QByteArray &path, double value) override
    {
        int32_t code = 0;
        nxLibSetDouble(&code, path.constData(), value);
        *result = code;
    }
    void waitForType(int *result, const QByteArray &path, int type, bool waitForChange) override
    {
        int32_t code = 0;
        // Blocks the calling thread while the library waits; for a running command the path is
        // "/Execute/Command" and the type is TypeNull, 1.
        nxLibWaitForType(&code, path.constData(), type, waitForChange);
        *result = code;
    }
    QString translateReturnCode(int code) const override
    {
        const char *text = nxLibTranslateReturnCode(code);
        // A code without a text still gives a readable message, such as "NxLib error 17" for code
        // 17.
        return text ? QString::fromUtf8(text) : QStringLiteral("NxLib error %1").arg(code);
    }
};

} // namespace

// Kept outside the unnamed namespace because nxlibapi.cpp declares it and calls it from another
// translation unit. The object is a function static, so repeated calls return the same pointer and
// the caller must not delete it.
NxLibApi *createVendorNxLib()
{
    static VendorNxLib vendor;
    return &vendor;
}

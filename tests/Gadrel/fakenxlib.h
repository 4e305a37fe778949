#pragma once
// A simulated stereo camera library for the device library's tests and benchmarks: an in-memory
// item tree with the library's path rules, commands that act on it ("RenderDepthMap" renders a
// box standing on the table, "SaveImage" writes a small PNG, the calibration commands collect
// patterns) and scripted failures: return codes per item path, commands that report an error
// symbol, binary reads that fail, and commands that stay busy for a number of polls.

#include "nxlibapi.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace GadrelTest {

class FakeNxLib : public NxLibApi
{
public:
    struct Node
    {
        int type = NxLib::TypeNull;
        QJsonValue value;
        QList<QPair<QByteArray, std::shared_ptr<Node>>> children;
        QByteArray binary;
        int width = 0, height = 0, channels = 0, bytesPerElement = 0;
        bool isFloat = false;

        std::shared_ptr<Node> child(const QByteArray &name) const
        {
            for (const auto &entry : children)
                if (entry.first == name)
                    return entry.second;
            return nullptr;
        }
    };

    FakeNxLib() { clear(); }

    void clear()
    {
        mRoot = std::make_shared<Node>();
        mRoot->type = NxLib::TypeObject;
        setJsonAt("/Execute", QStringLiteral("{\"Command\":null,\"Parameters\":{},\"Result\":{}}"));
        setJsonAt("/Cameras", QStringLiteral("{\"BySerialNo\":{}}"));
        setJsonAt("/Parameters", QStringLiteral("{\"PatternCount\":0}"));
    }

    // A camera of the list with its description items.
    void addCamera(const QString &serial, const QString &type = QStringLiteral("Stereo"))
    {
        QJsonObject camera{{QStringLiteral("SerialNumber"), serial},
                           {QStringLiteral("Type"), type},
                           {QStringLiteral("ModelName"), QStringLiteral("N35-606-16-BL")},
                           {QStringLiteral("Calibration"), QJsonObject{{QStringLiteral("Dynamic"), false}}},
                           {QStringLiteral("Parameters"),
                            QJsonObject{{QStringLiteral("Capture"),
                                         QJsonObject{{QStringLiteral("FrontLight"), false},
                                                     {QStringLiteral("Projector"), true}}}}},
                           {QStringLiteral("Link"), QJsonObject{{QStringLiteral("Target"), QString()}}},
                           {QStringLiteral("Images"),
                            QJsonObject{{QStringLiteral("Raw"), QJsonObject{{QStringLiteral("Left"), QJsonValue()},
                                                                           {QStringLiteral("Right"), QJsonValue()}}},
                                        {QStringLiteral("Rectified"),
                                         QJsonObject{{QStringLiteral("Left"), QJsonValue()},
                                                     {QStringLiteral("Right"), QJsonValue()}}}}}};
        setJsonAt("/Cameras/BySerialNo/" + serial.toUtf8(),
                  QString::fromUtf8(QJsonDocument(camera).toJson(QJsonDocument::Compact)));
    }

    // The item's JSON text, or an empty text when it does not exist.
    QString json(const QByteArray &path)
    {
        std::shared_ptr<Node> node = find(path);
        return node ? toText(toJson(*node)) : QString();
    }
    bool has(const QByteArray &path) { return find(path) != nullptr; }
    void setJsonAt(const QByteArray &path, const QString &json)
    {
        int result = 0;
        setJson(&result, path, json, false);
    }
    void removeAt(const QByteArray &path)
    {
        const int slash = path.lastIndexOf('/');
        std::shared_ptr<Node> parent = find(path.left(slash));
        if (!parent)
            return;
        const QByteArray name = path.mid(slash + 1);
        for (int i = 0; i < parent->children.size(); ++i)
            if (parent->children.at(i).first == name)
                parent->children.removeAt(i);
    }

    // --- scripting --------------------------------------------------------------------------------
    int initializeCode = 0;
    int openTcpPortCode = 0;
    bool openTcpPortCalled = false;
    // Every call on this item path (or below it) fails with the code.
    QHash<QByteArray, int> failingPaths;
    // Commands that report an error symbol: how many more times each fails.
    QHash<QString, int> failingCommands;
    // Return codes of the next binary info / data reads, taken one per read.
    QList<int> binaryInfoCodes;
    QList<int> binaryDataCodes;
    // Polls a command stays running before it finishes (for waits that poll).
    int busyPolls = 0;
    // The calibration plate: whether it is seen, and patterns found per collection.
    bool plateVisible = true;
    int patternsPerCollection = 1;
    int maxPatterns = 100;
    // The box that "RenderDepthMap" renders: half sizes in cells and height; NaN outside every
    // tenth column stands for points without data.
    int boxHalfWidth = 20;
    int boxHalfLength = 30;
    float boxHeight = 50.0f;
    // Size of the PNG images "SaveImage" writes.
    QSize imageSize = QSize(8, 6);

    // --- record -------------------------------------------------------------------------------------
    QStringList commands;
    QStringList setJsonCalls;
    QStringList writes;
    QList<QByteArray> executeParameters;

    // --- the library's interface ------------------------------------------------------------------
    void initialize(int *result, bool) override { *result = initializeCode; }
    void openTcpPort(int *result, int, int *) override
    {
        openTcpPortCalled = true;
        *result = openTcpPortCode;
    }
    int getCount(int *result, const QByteArray &path) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        return node ? node->children.size() : 0;
    }
    int getType(int *result, const QByteArray &path) override
    {
        if (failing(result, path))
            return NxLib::TypeInvalid;
        std::shared_ptr<Node> node = find(path);
        if (!node) {
            *result = NxLib::ItemInexistent;
            return NxLib::TypeInvalid;
        }
        *result = 0;
        if (path == "/Execute/Command" && mPendingPolls > 0) {
            --mPendingPolls;
            if (mPendingPolls == 0)
                finishCommand();
            return NxLib::TypeString;
        }
        return node->type;
    }
    QString getString(int *result, const QByteArray &path) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        if (!node)
            return QString();
        if (node->type != NxLib::TypeString) {
            *result = NxLib::ItemTypeNotCompatible;
            return QString();
        }
        return node->value.toString();
    }
    int getInt(int *result, const QByteArray &path) override { return int(getDouble(result, path)); }
    double getDouble(int *result, const QByteArray &path) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        if (!node)
            return 0.0;
        if (node->type != NxLib::TypeNumber) {
            *result = NxLib::ItemTypeNotCompatible;
            return 0.0;
        }
        return node->value.toDouble();
    }
    bool getBool(int *result, const QByteArray &path) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        return node && node->value.toBool();
    }
    QString getJson(int *result, const QByteArray &path, bool prettyPrint, int, bool) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        if (!node)
            return QString();
        return toText(toJson(*node), prettyPrint);
    }
    void getBinaryInfo(int *result, const QByteArray &path, int *width, int *height, int *channels,
                       int *bytesPerElement, bool *isFloat, double *timestamp) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        if (*result == 0 && !binaryInfoCodes.isEmpty())
            *result = binaryInfoCodes.takeFirst();
        if (*result != 0 || !node)
            return;
        *width = node->width;
        *height = node->height;
        *channels = node->channels;
        *bytesPerElement = node->bytesPerElement;
        *isFloat = node->isFloat;
        *timestamp = 0.0;
    }
    void getBinary(int *result, const QByteArray &path, void *destination, int bufferSize, int *bytesCopied,
                   double *) override
    {
        std::shared_ptr<Node> node = reach(result, path);
        if (*result == 0 && !binaryDataCodes.isEmpty())
            *result = binaryDataCodes.takeFirst();
        if (*result != 0 || !node)
            return;
        if (bufferSize < node->binary.size()) {
            *result = NxLib::BufferTooSmall;
            return;
        }
        std::memcpy(destination, node->binary.constData(), size_t(node->binary.size()));
        *bytesCopied = node->binary.size();
    }
    void setJson(int *result, const QByteArray &path, const QString &json, bool) override
    {
        if (failing(result, path))
            return;
        setJsonCalls << QString::fromUtf8(path);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8(), &error);
        if (json.trimmed().isEmpty() || error.error != QJsonParseError::NoError || document.array().size() != 1) {
            *result = NxLib::CouldNotInterpretJsonText;
            return;
        }
        std::shared_ptr<Node> node = create(path);
        fromJson(*node, document.array().at(0));
        *result = 0;
    }
    void setString(int *result, const QByteArray &path, const QString &value) override
    {
        setValue(result, path, NxLib::TypeString, value);
        if (*result == 0 && path == "/Execute/Command")
            runCommand(value);
    }
    void setBool(int *result, const QByteArray &path, bool value) override { setValue(result, path, NxLib::TypeBool, value); }
    void setInt(int *result, const QByteArray &path, int value) override { setValue(result, path, NxLib::TypeNumber, value); }
    void setDouble(int *result, const QByteArray &path, double value) override
    {
        setValue(result, path, NxLib::TypeNumber, value);
    }
    void waitForType(int *result, const QByteArray &path, int, bool) override
    {
        if (failing(result, path))
            return;
        if (mPendingPolls > 0) {
            mPendingPolls = 0;
            finishCommand();
        }
        *result = 0;
    }
    QString translateReturnCode(int code) const override { return QStringLiteral("simulated code %1").arg(code); }

private:
    bool failing(int *result, const QByteArray &path)
    {
        for (auto it = failingPaths.constBegin(); it != failingPaths.constEnd(); ++it) {
            if (path == it.key() || path.startsWith(it.key() + '/')) {
                *result = it.value();
                return true;
            }
        }
        *result = 0;
        return false;
    }

    std::shared_ptr<Node> reach(int *result, const QByteArray &path)
    {
        if (failing(result, path))
            return nullptr;
        std::shared_ptr<Node> node = find(path);
        if (!node)
            *result = NxLib::ItemInexistent;
        return node;
    }

    static bool indexOf(const QByteArray &segment, int *index)
    {
        if (!segment.startsWith("\\#"))
            return false;
        bool ok = false;
        *index = segment.mid(2).toInt(&ok);
        return ok;
    }

    std::shared_ptr<Node> find(const QByteArray &path) const
    {
        std::shared_ptr<Node> node = mRoot;
        for (const QByteArray &segment : path.split('/')) {
            if (segment.isEmpty())
                continue;
            int index = 0;
            if (indexOf(segment, &index))
                node = index >= 0 && index < node->children.size() ? node->children.at(index).second : nullptr;
            else
                node = node->child(segment);
            if (!node)
                return nullptr;
        }
        return node;
    }

    std::shared_ptr<Node> create(const QByteArray &path)
    {
        std::shared_ptr<Node> node = mRoot;
        for (const QByteArray &segment : path.split('/')) {
            if (segment.isEmpty())
                continue;
            int index = 0;
            if (indexOf(segment, &index)) {
                if (node->type != NxLib::TypeArray && node->type != NxLib::TypeObject) {
                    node->type = NxLib::TypeArray;
                    node->children.clear();
                }
                while (node->type == NxLib::TypeArray && node->children.size() <= index)
                    node->children.append({QByteArray(), std::make_shared<Node>()});
                if (index >= node->children.size())
                    return node;
                node = node->children.at(index).second;
            } else {
                if (node->type != NxLib::TypeObject) {
                    node->type = NxLib::TypeObject;
                    node->children.clear();
                }
                std::shared_ptr<Node> next = node->child(segment);
                if (!next) {
                    next = std::make_shared<Node>();
                    node->children.append({segment, next});
                }
                node = next;
            }
        }
        return node;
    }

    void setValue(int *result, const QByteArray &path, int type, const QJsonValue &value)
    {
        if (failing(result, path))
            return;
        writes << QStringLiteral("%1=%2").arg(QString::fromUtf8(path), value.toVariant().toString());
        std::shared_ptr<Node> node = create(path);
        node->children.clear();
        node->type = type;
        node->value = value;
        *result = 0;
    }

    static QJsonValue toJson(const Node &node)
    {
        switch (node.type) {
        case NxLib::TypeObject: {
            QJsonObject object;
            for (const auto &entry : node.children)
                object.insert(QString::fromUtf8(entry.first), toJson(*entry.second));
            return object;
        }
        case NxLib::TypeArray: {
            QJsonArray array;
            for (const auto &entry : node.children)
                array.append(toJson(*entry.second));
            return array;
        }
        case NxLib::TypeNull:
            return QJsonValue();
        default:
            return node.value;
        }
    }

    static void fromJson(Node &node, const QJsonValue &value)
    {
        node.children.clear();
        node.value = QJsonValue();
        if (value.isObject()) {
            node.type = NxLib::TypeObject;
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                auto child = std::make_shared<Node>();
                fromJson(*child, it.value());
                node.children.append({it.key().toUtf8(), child});
            }
        } else if (value.isArray()) {
            node.type = NxLib::TypeArray;
            for (const QJsonValue &element : value.toArray()) {
                auto child = std::make_shared<Node>();
                fromJson(*child, element);
                node.children.append({QByteArray(), child});
            }
        } else {
            node.type = value.isNull() ? NxLib::TypeNull
                : value.isString()     ? NxLib::TypeString
                : value.isBool()       ? NxLib::TypeBool
                                       : NxLib::TypeNumber;
            node.value = value;
        }
    }

    static QString toText(const QJsonValue &value, bool pretty = false)
    {
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(pretty ? QJsonDocument::Indented
                                                                                : QJsonDocument::Compact);
        // Strip the wrapping array.
        const int open = text.indexOf('[');
        const int close = text.lastIndexOf(']');
        return QString::fromUtf8(text.mid(open + 1, close - open - 1)).trimmed();
    }

    QString parameter(const char *name) { return json(QByteArray("/Execute/Parameters/") + name); }

    void runCommand(const QString &command)
    {
        commands << command;
        executeParameters << json("/Execute/Parameters").toUtf8();
        setJsonAt("/Execute/Result", QStringLiteral("{}"));
        mRunning = command;
        if (busyPolls > 0)
            mPendingPolls = busyPolls;
        else
            finishCommand();
    }

    void finishCommand()
    {
        const QString command = mRunning;
        int ignored = 0;
        if (failingCommands.value(command) > 0) {
            failingCommands[command] -= 1;
            setString(&ignored, "/Execute/Result/ErrorSymbol", command + QStringLiteral("Failed"));
        } else if (command == QLatin1String("RenderDepthMap")) {
            renderDepthMap();
        } else if (command == QLatin1String("SaveImage")) {
            saveImage();
        } else if (command == QLatin1String("CollectPattern")) {
            if (!plateVisible) {
                setString(&ignored, "/Execute/Result/ErrorSymbol", QStringLiteral("PatternNotFound"));
            } else {
                setInt(&ignored, "/Parameters/PatternCount",
                       qMin(maxPatterns, int(getDouble(&ignored, "/Parameters/PatternCount")) + patternsPerCollection));
                setDouble(&ignored, "/Execute/Result/GridSpacing", 12.5);
                setDouble(&ignored, "/Execute/Result/Thickness", 3.0);
            }
        } else if (command == QLatin1String("DiscardPatterns")) {
            setInt(&ignored, "/Parameters/PatternCount", 0);
        } else if (command == QLatin1String("EstimatePatternPose")) {
            setJsonAt("/Execute/Result/PatternPose",
                      QStringLiteral("{\"Translation\":[1.5,-2,300],\"Rotation\":{\"Axis\":[0,0,1],\"Angle\":%1}}")
                          .arg(M_PI / 2, 0, 'g', 17));
        } else if (command == QLatin1String("StoreCalibration")) {
            const QByteArray cameras = "/Cameras/BySerialNo";
            for (int i = 0; i < getCount(&ignored, cameras); ++i)
                setString(&ignored, NxLib::childPath(cameras, i) + "/Link/Target", QStringLiteral("Workspace"));
        }
        std::shared_ptr<Node> commandNode = create("/Execute/Command");
        commandNode->type = NxLib::TypeNull;
        commandNode->value = QJsonValue();
        mRunning.clear();
    }

    void renderDepthMap()
    {
        int ignored = 0;
        const int width = int(getDouble(&ignored, "/Parameters/RenderDepthMap/Size/\\#0"));
        const int height = int(getDouble(&ignored, "/Parameters/RenderDepthMap/Size/\\#1"));
        std::shared_ptr<Node> node = create("/Images/RenderDepthMap");
        node->type = NxLib::TypeObject;
        node->width = width;
        node->height = height;
        node->channels = 3;
        node->bytesPerElement = 4;
        node->isFloat = true;
        node->binary.resize(width * height * 3 * int(sizeof(float)));
        auto *points = reinterpret_cast<float *>(node->binary.data());
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const float x = float(column - width / 2) + 0.25f;
                const float y = float(height / 2 - row) - 0.25f;
                const bool onBox = std::abs(x) < boxHalfWidth && std::abs(y) < boxHalfLength;
                float *point = points + 3 * (row * width + column);
                point[0] = x;
                point[1] = y;
                point[2] = column % 10 == 9 ? nan : (onBox ? -boxHeight : 0.0f);
            }
        }
    }

    void saveImage()
    {
        const QString node = QJsonDocument::fromJson("[" + parameter("Node").toUtf8() + "]").array().at(0).toString();
        const QString file = QJsonDocument::fromJson("[" + parameter("Filename").toUtf8() + "]").array().at(0).toString();
        QImage image(imageSize, QImage::Format_RGB32);
        const QColor colour = node.endsWith(QLatin1String("Raw/Left"))    ? Qt::red
            : node.endsWith(QLatin1String("Raw/Right"))                  ? Qt::green
            : node.endsWith(QLatin1String("Rectified/Left"))             ? Qt::blue
                                                                          : Qt::yellow;
        image.fill(colour);
        image.save(file, "PNG");
    }

    std::shared_ptr<Node> mRoot;
    QString mRunning;
    int mPendingPolls = 0;
};

} // namespace GadrelTest

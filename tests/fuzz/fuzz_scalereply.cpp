// One reply of a serial scale into the weight reader and the alibi number reader. The first byte
// picks the weight field's position, the second its length; the rest is the reply. Whatever
// the bytes, a weight that is read is a finite number in plain decimal notation.

#include "fuzzsupport.h"
#include "scaleworker.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    ScaleWorkerParam param;
    // Positions and lengths a screen may give, the out-of-range ones included.
    param.weightPos = int(data[0] % 24) - 4;
    param.weightLen = int(data[1] % 40) - 4;
    const QByteArray reply = FuzzSupport::bytes(data + 2, size - 2);

    double weight = 0;
    QString text;
    if (ScaleWorker::readWeight(reply, param, &weight, &text)) {
        static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        if (!std::isfinite(weight) || !plain.match(text).hasMatch())
            std::abort();
    }
    double alibi = 0;
    if (ScaleWorker::extractNumber(QString::fromLatin1(reply), &alibi) && !std::isfinite(alibi))
        std::abort();
    return 0;
}

/*
 * Builds and checks the stored text for a password. Creation draws a new salt, runs PBKDF2 with
 * SHA-256 and joins marker, rounds, salt and digest; verification takes that text apart, derives
 * again with the rounds and salt found in it and compares the digests. Since the rounds travel
 * with the value, raising kIterations does not invalidate entries already stored, whereas changing
 * kDigestBytes would.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace LogonInternal {

namespace {

const QByteArray kMarker = QByteArrayLiteral("$pbkdf2-sha256$");
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// A stored value that asks for more rounds than this is not ours: refusing it keeps a crafted
// settings file from stalling the program.
constexpr int kMaxIterations = 10000000;

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kDigestBytes);
}

} // namespace

QByteArray legacySha1Hash(const QString &password)
{
    // The old form hashed the 8-bit text.
    return QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Sha1);
}

bool isLegacyPasswordHash(const QByteArray &stored)
{
    return stored.size() == 20 && !stored.startsWith(kMarker);
}

QByteArray createPasswordHash(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 16 bytes are 4 words. kSaltBytes has to stay a multiple of
    // 4, or the last bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return kMarker + QByteArray::number(kIterations) + '$' + salt.toBase64() + '$'
           + derive(password, salt, kIterations).toBase64();
}

bool verifyPasswordHash(const QString &password, const QByteArray &stored)
{
    if (stored.isEmpty())
        return false;
    if (stored.startsWith(kMarker)) {
        const QList<QByteArray> parts = stored.mid(kMarker.size()).split('$');
        // Base64 text contains no '$', so a complete value splits into exactly rounds, salt and
        // digest.
        if (parts.size() != 3)
            return false;
        bool ok = false;
        const int iterations = parts.at(0).toInt(&ok);
        if (!ok || iterations < 1 || iterations > kMaxIterations)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts.at(1));
        const QByteArray digest = QByteArray::fromBase64(parts.at(2));
        // fromBase64 skips characters it does not know instead of failing, so a damaged digest
        // shows up here by its length.
        if (salt.isEmpty() || digest.size() != kDigestBytes)
            return false;
        return sameBytes(derive(password, salt, iterations), digest);
    }
    return isLegacyPasswordHash(stored) && sameBytes(legacySha1Hash(password), stored);
}

} // namespace LogonInternal

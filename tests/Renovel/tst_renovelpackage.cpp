// Update packages: version rules of the update and downgrade checks, the checks that refuse a
// package before anything on disk changes, and unpacking (empty files, permissions).

#include "renovelpackage.h"
#include "updorder.h"
#include "zipfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <sys/stat.h>
#include <zlib.h>

using namespace RenovelPackage;
using ZipFixture::Item;

namespace {

// Creates the parent folder first, so callers can name a path in a folder that does not exist yet.
// A short write counts as failure, and the file is closed when f goes out of scope, so a later
// reader sees the whole content.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened reads like an empty one. Comparing with non-empty content therefore
// also proves that the file exists; for an empty file the test has to ask QFileInfo instead.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Inflates in pieces of 64 KiB until zlib reports something other than Z_OK. Only Z_STREAM_END
// yields the data: cut-off input ends the loop with Z_BUF_ERROR once no more progress is possible,
// and damaged input with another error, and both give an empty array.
QByteArray gunzip(const QByteArray &gz)
{
    z_stream stream {};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of the zlib
    // ones.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    stream.avail_in = uInt(gz.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is the number of bytes produced
        // in this round. The last round usually fills the chunk only in part.
        out.append(chunk, int(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Fixtures ending in .gz are unpacked on the way, all others are returned as stored. A missing or
// damaged fixture comes back empty, so a test should check for that before relying on the bytes.
QByteArray fixture(const QString &name)
{
    const QByteArray bytes = readFile(QStringLiteral(FIXTURE_DIR "/") + name);
    return name.endsWith(QLatin1String(".gz")) ? gunzip(bytes) : bytes;
}

// Mode 0600 in Qt's terms. The owner and the user flags are both set because Qt keeps them apart,
// the user being the one who runs the process.
const QFile::Permissions kMode600 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the table whose
// rows the slot of the same name then goes through. Tests that touch the disk work in a
// QTemporaryDir of their own, so none depends on files left by another.
class tst_RenovelPackage : public QObject
{
    Q_OBJECT

private slots:
    void versions_data();
    void versions();
    void updOrderVersionNumber_data();
    void updOrderVersionNumber();
    void refusedEntries_data();
    void refusedEntries();
    void linksThatLeaveTheInstallFolder();
    void damagedAndOversizedEntries();
    void entriesInflatingBeyondTheirSize_data();
    void entriesInflatingBeyondTheirSize();
    void emptyFileStaysAFile();
    void permissions_data();
    void permissions();
    void foundPackageWithWorldWritableMode();
    void newFoldersTakeThePermissionsOfTheFolderAround_data();
    void newFoldersTakeThePermissionsOfTheFolderAround();
    void renameAndSortForRollBack();
    void extractElement_data();
    void extractElement();
    void plainFileNames_data();
    void plainFileNames();
    void decodedElementMatchesOneDecoding_data();
    void decodedElementMatchesOneDecoding();
    void decodingIntoAFailingDevice();
    void mappedPackageChecksUnpacksAndKeepsItsBytes();
    void releasingHeapBytesLeavesThem();
};

// The order column is the sign of a compared with b: -1 for older, 0 for equal, 1 for newer. Rows
// with an invalid version expect 0 as well, so the valid column is what tells them from equal
// versions.
void tst_RenovelPackage::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("order");

    QTest::newRow("host form equals start centre form") << "01.06.10.24" << "1.6.10.24" << true << 0;
    QTest::newRow("newer last part") << "1.6.10.25" << "01.06.10.24" << true << 1;
    QTest::newRow("single digit part older") << "1.6.9.24" << "01.06.10.24" << true << -1;
    // The third part decides before the fourth is looked at: 9 is less than 10, so 100 against 24
    // no longer matters.
    QTest::newRow("three digit part is older than next minor") << "1.6.9.100" << "1.6.10.24" << true << -1;
    QTest::newRow("three digit part newer") << "1.6.10.100" << "1.6.10.99" << true << 1;
    // Parts are compared as whole numbers. Read as text or as a decimal fraction, 1.10 would come
    // before 1.9.
    QTest::newRow("two part 1.10 against 1.9") << "1.10" << "1.9" << true << 1;
    QTest::newRow("missing part counts as zero") << "1.6.10" << "1.6.10.0" << true << 0;
    QTest::newRow("letters are no version") << "1.6.10.x" << "1.6.10.24" << false << 0;
    QTest::newRow("empty part is no version") << "1..10.24" << "1.6.10.24" << false << 0;
    QTest::newRow("empty text is no version") << "" << "1.6.10.24" << false << 0;
    QTest::newRow("blank inside is no version") << "1.6. 10.24" << "1.6.10.24" << false << 0;
}

void tst_RenovelPackage::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, valid);
    QFETCH(int, order);
    // Starts with the opposite of the expected value, so the comparison below fails if the call
    // leaves the flag untouched.
    bool ok = !valid;
    QCOMPARE(compareVersions(a, b, &ok), order);
    QCOMPARE(ok, valid);
    // An invalid version is older in neither direction, so a caller that asks only isOlder gets
    // false for unreadable text whichever way round it asks.
    QCOMPARE(isOlder(a, b), valid && order < 0);
    QCOMPARE(isOlder(b, a), valid && order > 0);
}

void tst_RenovelPackage::updOrderVersionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("twoDigit");
    QTest::newRow("1.6.10.24") << "1.6.10.24" << 1061024 << true << "01.06.10.24";
    QTest::newRow("1.6.9.24") << "1.6.9.24" << 1060924 << true << "01.06.09.24";
    QTest::newRow("1.10") << "1.10" << 110 << true << "01.10";
    // The two functions treat letters differently: the number is 0 with the flag cleared, while
    // the two-digit form still pads the part as text, from "a" to "0a".
    QTest::newRow("letters") << "1.a" << 0 << false << "01.0a";
}

void tst_RenovelPackage::updOrderVersionNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(bool, ok);
    QFETCH(QString, twoDigit);
    bool good = !ok;
    QCOMPARE(versionNumber(text, &good), number);
    QCOMPARE(good, ok);
    QCOMPARE(twoDigitVersion(text), twoDigit);
}

// The refused column holds the entry's name exactly as the package spells it, because the error
// text is searched for that spelling, backslashes included.
void tst_RenovelPackage::refusedEntries_data()
{
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<QString>("refused"); // empty: accepted

    const QByteArray data("payload");
    QTest::newRow("plain nested files") << QList<Item>{{"a.txt", data}, {"sub/b.txt", data}} << QString();
    // A single dot stays in the same folder, so it is accepted, unlike the dot-dot rows below.
    QTest::newRow("dot part") << QList<Item>{{"./a.txt", data}} << QString();
    QTest::newRow("dot-dot at the start") << QList<Item>{{"a.txt", data}, {"../evil.txt", data}} << "../evil.txt";
    // One step into a and two steps up end one level above the install folder, although the path
    // does not begin with dot-dot.
    QTest::newRow("dot-dot inside") << QList<Item>{{"a/../../evil.txt", data}} << "a/../../evil.txt";
    // A backslash is an ordinary file name character on Linux, yet it has to count as a separator
    // here for the dot-dot parts to be seen.
    QTest::newRow("dot-dot with backslashes") << QList<Item>{{"sub\\..\\..\\evil.txt", data}} << "sub\\..\\..\\evil.txt";
    QTest::newRow("absolute path") << QList<Item>{{"/tmp/evil.txt", data}} << "/tmp/evil.txt";
    QTest::newRow("drive letter") << QList<Item>{{"C:/evil.txt", data}} << "C:/evil.txt";
    // The name itself would be acceptable; the entry is refused for its kind.
    Item link{"link", "/etc", Item::Link};
    QTest::newRow("link entry") << QList<Item>{{"a.txt", data}, link} << "link";
}

void tst_RenovelPackage::refusedEntries()
{
    QFETCH(QList<Item>, items);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    const QByteArray package = ZipFixture::zip(items);
    Scan scan;
    QVERIFY(readEntries(package, &scan));
    // The limit of 1 GiB is far above these small entries, so a refusal here comes from the path
    // or the kind of entry and not from its size.
    const bool ok = checkEntries(package, dir.path(), qint64(1) << 30, true, &scan);
    QCOMPARE(ok, refused.isEmpty());
    // The search includes the quotation marks, so a longer path that merely contains the refused
    // name does not satisfy it.
    if (!ok)
        QVERIFY2(scan.error.contains(QLatin1Char('"') + refused + QLatin1Char('"')), qPrintable(scan.error));
}

// The paths of these entries look harmless; what decides is where links already present in the
// install folder lead. One link to a folder and one to a file point outside, a third stays inside
// and must remain usable.
void tst_RenovelPackage::linksThatLeaveTheInstallFolder()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString install = dir.path() + QStringLiteral("/install");
    QVERIFY(QDir().mkpath(install + QStringLiteral("/inner")));
    QVERIFY(QFile::link(outside.path(), install + QStringLiteral("/out")));
    QVERIFY(QFile::link(install + QStringLiteral("/inner"), install + QStringLiteral("/in")));
    QVERIFY(writeFile(outside.path() + QStringLiteral("/target.txt"), "outside"));
    QVERIFY(QFile::link(outside.path() + QStringLiteral("/target.txt"), install + QStringLiteral("/file.txt")));

    struct Case
    {
        QString entry;
        bool accepted;
    };
    // The last entry goes into a folder that does not exist yet, which is no reason to refuse it.
    // The one before it passes through a link, but ends in the inner folder of the same
    // installation.
    const QList<Case> cases = {{"out/x.txt", false}, {"file.txt", false}, {"in/x.txt", true}, {"new/x.txt", true}};
    for (const Case &c : cases) {
        const QByteArray package = ZipFixture::zip({{c.entry, "data"}});
        Scan scan;
        QVERIFY(readEntries(package, &scan));
        QCOMPARE(checkEntries(package, install, 1 << 20, true, &scan), c.accepted);
        if (!c.accepted)
            QVERIFY2(scan.error.contains(c.entry), qPrintable(scan.error));
    }
    // The file behind the link must still have its old content after all four checks.
    QCOMPARE(readFile(outside.path() + QStringLiteral("/target.txt")), QByteArray("outside"));
}

// Two separate reasons for refusal: data that no longer matches the entry, and an entry larger
// than the limit. Both must name the second entry, since the first one is in order.
void tst_RenovelPackage::damagedAndOversizedEntries()
{
    QTemporaryDir dir;
    const QByteArray stored("STORED-DATA-THAT-WILL-BE-CHANGED");
    const QByteArray good = ZipFixture::zip({{"a.txt", "first"}, {"b.txt", stored}});
    // The helper looks for the text inside the package, which works because this package is stored
    // without compression.
    const QByteArray damaged = ZipFixture::flipDataByte(good, stored);
    // Guards the test itself: had no byte been changed, the refusal expected below would be tested
    // on an intact package.
    QVERIFY(damaged != good);

    Scan scan;
    QVERIFY(readEntries(damaged, &scan));
    QVERIFY(checkEntries(damaged, dir.path(), 1 << 20, false, &scan)); // paths alone are fine
    QVERIFY(!checkEntries(damaged, dir.path(), 1 << 20, true, &scan));
    QVERIFY2(scan.error.contains(QStringLiteral("\"b.txt\"")), qPrintable(scan.error));

    Scan goodScan;
    QVERIFY(readEntries(good, &goodScan));
    // The limit applies to each entry and not to their sum: 32 bytes are enough for entries of 5
    // and 32 bytes, while a limit of 31 refuses the second one.
    QVERIFY(checkEntries(good, dir.path(), stored.size(), true, &goodScan));
    QVERIFY(!checkEntries(good, dir.path(), stored.size() - 1, true, &goodScan));
    QVERIFY2(goodScan.error.contains(QStringLiteral("\"b.txt\"")), qPrintable(goodScan.error));
    // The needed size covers both entries, 5 + 32 = 37 bytes. It is still 37 after two checks on
    // the same scan, so repeating a check does not add the sizes up again.
    QCOMPARE(goodScan.neededSize, qint64(5 + stored.size()));
}

// Packages whose announced sizes are too small for what the entries hold. The index passed to
// withAnnouncedSize counts entries from 0, so 1 is the large file in the deflated package and 0
// the single file in the stored one.
void tst_RenovelPackage::entriesInflatingBeyondTheirSize_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("entry"); // empty: accepted

    // 8 MiB of zeros deflate to a few KiB, which keeps the package small while its content is far
    // larger than the announced sizes in the rows below.
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray deflated = ZipFixture::zip({{"a.txt", "first"}, {"big.bin", zeros}}, true);
    const QByteArray stored = ZipFixture::zip({{"big.bin", zeros.left(4096)}});
    QTest::newRow("deflated entry as announced is accepted") << deflated << QString();
    QTest::newRow("deflated entry announcing 1 KiB of 8 MiB")
        << ZipFixture::withAnnouncedSize(deflated, 1, 1024) << "big.bin";
    // The announcement is 8388607 bytes for 8388608, so a check that allows any surplus at all
    // would let this row through.
    QTest::newRow("deflated entry announcing one byte short")
        << ZipFixture::withAnnouncedSize(deflated, 1, quint32(zeros.size() - 1)) << "big.bin";
    QTest::newRow("stored entry announcing less than it holds")
        << ZipFixture::withAnnouncedSize(stored, 0, 100) << "big.bin";
    QTest::newRow("found package: 1 KiB announced, 3 GiB inflated")
        << fixture(QStringLiteral("bomb-3GiB-announced-1KiB.zip.gz")) << "bin/tool";
}

void tst_RenovelPackage::entriesInflatingBeyondTheirSize()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, entry);
    // A fixture that could not be read or unpacked is empty, and this stops the row here with a
    // clear cause.
    QVERIFY(!package.isEmpty());
    QTemporaryDir dir;
    Scan scan;
    QVERIFY(readEntries(package, &scan));
    // With the data check off, the announced sizes are taken as they are, so even the wrong ones
    // pass. The next call differs only in that flag, which ties the refusal to the inflating of
    // the data.
    QVERIFY2(checkEntries(package, dir.path(), qint64(1) << 30, false, &scan), qPrintable(scan.error));
    const bool verified = checkEntries(package, dir.path(), qint64(1) << 30, true, &scan);
    QCOMPARE(verified, entry.isEmpty());
    if (!verified)
        QVERIFY2(scan.error.contains(QLatin1Char('"') + entry + QLatin1Char('"')), qPrintable(scan.error));

    // Unpacking without the check stops at the same entry and never writes past its announced size.
    UnpackResult result;
    QCOMPARE(unpack(package, dir.path(), {}, {}, &result), entry.isEmpty());
    // Looks at the files of every entry, not just the refused one. Whether a refused entry leaves
    // a partial file behind is left open; if it does, the file may hold at most the announced
    // number of bytes.
    for (const Entry &e : qAsConst(scan.entries)) {
        const QFileInfo written(dir.path() + QLatin1Char('/') + e.path);
        if (written.exists())
            QVERIFY2(written.size() <= e.size, qPrintable(e.path));
    }
    if (!entry.isEmpty())
        QVERIFY2(result.logText.contains(QLatin1Char('"') + entry + QLatin1Char('"')), qPrintable(result.logText));
    else
        QCOMPARE(readFile(dir.path() + QStringLiteral("/big.bin")).size(), 8 << 20);
}

// An entry without data must not be mistaken for a folder, and a folder entry must not become an
// empty file. The scan and the unpacking are both checked, as each reports the two kinds on its
// own.
void tst_RenovelPackage::emptyFileStaysAFile()
{
    QTemporaryDir dir;
    const QByteArray package = ZipFixture::zip({{"empty.txt", QByteArray()}, {"folder", {}, Item::Folder}});
    Scan scan;
    QVERIFY(readEntries(package, &scan));
    // The scan lists paths as they stand in the package, while the unpack result further down
    // gives full paths on disk.
    QCOMPARE(scan.files, QStringList{"empty.txt"});
    QCOMPARE(scan.folders.size(), 1);
    UnpackResult result;
    QVERIFY(unpack(package, dir.path(), {}, {}, &result));
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/empty.txt")).isFile());
    QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/empty.txt")).size(), qint64(0));
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/folder")).isDir());
    QCOMPARE(result.writtenFiles.size(), 1);
    // Only folders that the unpacking made are listed. The temporary folder existed before and is
    // not among them, which matters to a caller that removes the created folders again.
    QCOMPARE(result.createdFolders, QStringList{dir.path() + QStringLiteral("/folder")});
}

// The mode of the entry comes first, then that of the replaced file, then 0644. The modes include
// the regular file type 0100000, and the bits in 06022 are taken away: 0106755 becomes 0755,
// 0100777 becomes 0755 and 0100664 becomes 0644.
void tst_RenovelPackage::permissions_data()
{
    QTest::addColumn<bool>("fat");
    QTest::addColumn<int>("unixMode"); // 0: as written
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("expected");

    // The old file's 0600 is supplied too, so this row also shows that the entry's own permissions
    // win over it.
    QTest::newRow("unix permissions of the entry") << false << 0100750 << true << 0750;
    QTest::newRow("no unix permissions: the replaced file's") << true << 0 << true << 0600;
    QTest::newRow("no unix permissions, no old file: 0644") << true << 0 << false << 0644;
    QTest::newRow("set-uid and set-gid dropped") << false << 0106755 << false << 0755;
    QTest::newRow("world-writable entry: no write for group and others") << false << 0100777 << false << 0755;
    QTest::newRow("group-writable entry without execute") << false << 0100664 << true << 0644;
}

void tst_RenovelPackage::permissions()
{
    QFETCH(bool, fat);
    QFETCH(int, unixMode);
    QFETCH(bool, oldFile);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/tool.sh");
    Item item{"tool.sh", "#!/bin/sh\n"};
    QByteArray package = ZipFixture::zip({item});
    if (fat)
        package = ZipFixture::madeOnFat(package);
    if (unixMode)
        package = ZipFixture::withUnixMode(package, 0, quint16(unixMode));
    QHash<QString, QFile::Permissions> old;
    // No old file is put on disk. The unpacking learns the permissions from this table, whose key
    // is the full target path; a path relative to the install folder would not be found.
    if (oldFile)
        old.insert(target, kMode600);
    UnpackResult result;
    QVERIFY(unpack(package, dir.path(), old, {}, &result));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask 07777 keeps the set-uid, set-gid and sticky bits next to the nine permission bits,
    // so a special bit that survived would show. QFile::Permissions has no flags for them, hence
    // the call to stat.
    QCOMPARE(int(st.st_mode & 07777), expected);
}

// The same rule as in the permissions rows, here on a package read from the fixture folder instead
// of one built by the helpers: the program must end up as 0755.
void tst_RenovelPackage::foundPackageWithWorldWritableMode()
{
    QTemporaryDir dir;
    const QByteArray package = fixture(QStringLiteral("perm-world-writable.zip"));
    UnpackResult result;
    QVERIFY2(unpack(package, dir.path(), {}, {}, &result), qPrintable(result.logText));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir.path() + QStringLiteral("/bin/prog")).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0755);
}

void tst_RenovelPackage::newFoldersTakeThePermissionsOfTheFolderAround_data()
{
    QTest::addColumn<int>("around");

    // The update process keeps its own files private (umask 077); the folders it adds to an
    // installation that every user runs stay readable for them, those in a profile private.
    QTest::newRow("a shared installation") << 0755;
    QTest::newRow("a profile's folder") << 0700;
    // A shared installation whose group owns what is added to it: the new folders keep the bit.
    QTest::newRow("a shared installation with set-group-id") << 02755;
}

void tst_RenovelPackage::newFoldersTakeThePermissionsOfTheFolderAround()
{
    QFETCH(int, around);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/RUVERE");
    QVERIFY(QDir().mkpath(root));
    // Set explicitly because the mode that mkpath gives depends on the umask of whoever runs the
    // tests, and mkpath would not set the set-group-id bit by itself.
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), mode_t(around)), 0);
    // Two folder levels are missing, so the inner one can take its mode only from a folder that
    // was itself just created.
    const QByteArray package = ZipFixture::zip({Item{"PLUGINS/Scenor/tool.sh", "#!/bin/sh\n"}});
    // The umask belongs to the whole process. Under 077 a plainly created folder would get 0700,
    // so the row with 0755 passes only if the mode is set on purpose.
    const mode_t umaskBefore = ::umask(077);
    UnpackResult result;
    // The result is kept and checked after the umask is restored. A failing QVERIFY2 returns from
    // the slot at once and would leave 077 in force for the tests that follow.
    const bool unpacked = unpack(package, root, {}, {}, &result);
    ::umask(umaskBefore);
    QVERIFY2(unpacked, qPrintable(result.logText));
    for (const char *folder : {"/PLUGINS", "/PLUGINS/Scenor"}) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(root + QLatin1String(folder)).constData(), &st), 0);
        // The set-group-id bit is part of the comparison. Linux passes it on to a new folder, but
        // a later chmod with just the nine permission bits would take it away again.
        QCOMPARE(int(st.st_mode & 07777), around);
    }
}

// Covers the steps of a roll back: files get a suffix, lose it again through a capture expression,
// and folders are sorted so that they can be removed from the inside out.
void tst_RenovelPackage::renameAndSortForRollBack()
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a.txt");
    const QString b = dir.path() + QStringLiteral("/sub/b.txt");
    QVERIFY(writeFile(a, "A"));
    QVERIFY(writeFile(b, "B"));
    QStringList renamed;
    QString error;
    // The missing file and the folder are passed over without an error and do not appear in the
    // list of new names. Without an expression the given text is appended to each name.
    QVERIFY(renameFiles({a, b, dir.path() + QStringLiteral("/missing.txt"), dir.path() + QStringLiteral("/sub")},
                        QStringLiteral("_tempDelete"), &renamed, &error));
    QCOMPARE(renamed, QStringList({a + "_tempDelete", b + "_tempDelete"}));
    QVERIFY(!QFileInfo::exists(a));
    QStringList back;
    // With an expression the new name is built from its captures: (.+)_tempDelete and $1 give back
    // the name without the suffix. The list from the first call is the input here, so it must hold
    // the new names.
    QVERIFY(renameFiles(renamed, QStringLiteral("$1"), &back, &error, QStringLiteral("(.+)_tempDelete")));
    QCOMPARE(back, QStringList({a, b}));
    QCOMPARE(readFile(b), QByteArray("B"));

    // A capture expression that does not match is an error naming the file.
    QVERIFY(!renameFiles({a}, QStringLiteral("$1"), &back, &error, QStringLiteral("(.+)_old")));
    QVERIFY(error.startsWith(QStringLiteral("#TR#KRT2093###ARG#") + a));

    QStringList folders = {"/i/a", "/i/a/b/c", "/i/b", "/i/a/b"};
    std::sort(folders.begin(), folders.end(), PathDepthLessThan(false));
    // Descending order puts the deepest path first, so a folder comes after everything inside it.
    // Paths of equal depth are in reverse order by name, which is why /i/b stands before /i/a.
    QCOMPARE(folders, QStringList({"/i/a/b/c", "/i/a/b", "/i/b", "/i/a"}));

    // A strict order: a path never comes before itself, also when a list holds it twice.
    for (bool ascending : {true, false}) {
        const PathDepthLessThan less(ascending);
        QVERIFY(!less(QStringLiteral("/i/a"), QStringLiteral("/i/a")));
        // Both kinds of separator count as the same, so these two spellings are one path and
        // neither may come before the other.
        QVERIFY(!less(QStringLiteral("/i/a"), QStringLiteral("\\i\\a")));
    }
    QStringList twice = {"/i/a", "/i/a/b", "/i/a", "/i/a/b"};
    // std::sort requires a strict order; with a comparison that puts equal elements before each
    // other its behaviour is undefined. Here each path occurs twice to exercise that case.
    std::sort(twice.begin(), twice.end(), PathDepthLessThan(false));
    QCOMPARE(twice, QStringList({"/i/a/b", "/i/a/b", "/i/a", "/i/a"}));
}

// The result is the offset of the closing mark in the given bytes: 3 for <R>, 7 for <DATEN> and 4
// for the text make 14. A missing opening mark gives -1 and a missing closing mark -2, with no
// text in both cases.
void tst_RenovelPackage::extractElement_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("unescape");
    QTest::newRow("found") << QByteArray("<R><DATEN>QUJD</DATEN></R>") << 14 << QByteArray("QUJD") << false;
    QTest::newRow("no opening mark") << QByteArray("<R>QUJD</DATEN></R>") << -1 << QByteArray() << false;
    QTest::newRow("no closing mark") << QByteArray("<R><DATEN>QUJD") << -2 << QByteArray() << false;
    // The offset 26 counts the bytes before the entities are undone. The ampersand is undone
    // first: &amp;lt; becomes &lt; and then a plain less-than sign, like the &lt; after it.
    QTest::newRow("entities undone") << QByteArray("<DATEN>a&amp;lt;&lt;&quot;</DATEN>") << 26
                                     << QByteArray("a<<\"") << true;
}

void tst_RenovelPackage::extractElement()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(QByteArray, text);
    QFETCH(bool, unescape);
    QByteArray out;
    // The namespace has to be written out, because inside this class the bare name would find the
    // test slot of the same name.
    QCOMPARE(RenovelPackage::extractElement(bytes, QStringLiteral("DATEN"), 0, unescape, &out), result);
    QCOMPARE(out, text);
}

// A plain name has no part that could lead to another folder. Backslash and drive letter are
// refused on every platform, and C:b.zip is refused although it contains no separator.
void tst_RenovelPackage::plainFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("package") << "Renovel_1.6.10.25.zip" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot-dot") << ".." << false;
    QTest::newRow("sub path") << "a/b.zip" << false;
    QTest::newRow("backslash") << "..\\b.zip" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("drive") << "C:b.zip" << false;
}

void tst_RenovelPackage::plainFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(isPlainFileName(name), plain);
}

// The decoder reads its input in pieces of 256 KB: the rows put the marks and the text across
// those ends, and the result must be what one decoding of the cut-out text gives.
void tst_RenovelPackage::decodedElementMatchesOneDecoding_data()
{
    // This must equal the piece size of the decoder. If that size changes, the rows below no
    // longer place the marks at the ends of its pieces and stop testing what they are for.
    constexpr int kPiece = 256 * 1024;
    // 307200 bytes become 409600 Base64 characters without padding, more than one piece of 262144.
    const QByteArray text = ZipFixture::randomBytes(300 * 1024, 7).toBase64();
    const QByteArray wrapped = [&] {
        QByteArray out;
        for (int i = 0; i < text.size(); i += 76)
            out += text.mid(i, 76) + "\r\n";
        return out;
    }();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<qint64>("result");
    QTest::newRow("short text") << QByteArray("<R><DATEN>QUJD</DATEN></R>") << 0 << qint64(3);
    QTest::newRow("one and two padding characters")
        << QByteArray("<DATEN>QUI=</DATEN><DATEN>QQ==</DATEN>") << 0 << qint64(2);
    // The letters in &amp; are Base64 characters themselves, so no fixed count is given; the
    // expected bytes come from decoding the cut-out text in one go.
    QTest::newRow("line breaks and stray characters")
        << QByteArray("<DATEN>QU\nJ&amp;D Q\tUJ-D</DATEN>") << 0 << qint64(-4);
    // An element without text is a success with 0 bytes, which a caller must tell apart from the
    // negative results.
    QTest::newRow("empty element") << QByteArray("<DATEN></DATEN>") << 0 << qint64(0);
    QTest::newRow("no opening mark") << QByteArray("<R>QUJD</DATEN></R>") << 0 << qint64(-1);
    QTest::newRow("no closing mark") << QByteArray("<R><DATEN>QUJD") << 0 << qint64(-2);
    // Position 15 lies inside the first closing mark, which begins at 11. The search therefore
    // finds the second element, whose text decodes to the three bytes DEF.
    QTest::newRow("read from the device's position")
        << QByteArray("<DATEN>QUJD</DATEN><DATEN>REVG</DATEN>") << 15 << qint64(3);
    QTest::newRow("large text over several pieces") << QByteArray("<R><DATEN>" + wrapped + "</DATEN></R>") << 0
                                                    << qint64(-4);
    for (int cut = 1; cut < 7; cut += 2) {
        // The blanks end cut bytes before the end of the first piece. With cut = 3 that piece ends
        // in "<DA" and the next one begins with "TEN>", so the mark is found only if the end of a
        // piece is carried over.
        QByteArray opening(kPiece - cut, ' ');
        QTest::addRow("opening mark cut %d bytes before a piece's end", cut)
            << QByteArray(opening + "<DATEN>" + text + "</DATEN>") << 0 << qint64(-4);
        const QByteArray head = "<DATEN>" + text.left(2 * kPiece - 7 - cut);
        QTest::addRow("closing mark cut %d bytes before a piece's end", cut)
            << QByteArray(head + "</DATEN>" + text) << 0 << qint64(-4);
    }
}

void tst_RenovelPackage::decodedElementMatchesOneDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(qint64, result);
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(in.seek(start));
    QByteArray decoded;
    QBuffer out(&decoded);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Returns the number of decoded bytes, or a negative value: -1 without an opening mark, -2
    // without a closing mark and -3 when the output device does not take the bytes.
    const qint64 got = decodeBase64Element(&in, QStringLiteral("DATEN"), &out);
    // -4: the size of one decoding of the whole cut-out text.
    const QByteArray expected = QByteArray::fromBase64(RenovelPackage::extractElement(bytes.mid(start), QStringLiteral("DATEN")));
    if (result == -4) {
        // Without this, the row would also pass if both ways of decoding returned nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(got, qint64(expected.size()));
        QCOMPARE(decoded, expected);
    } else {
        QCOMPARE(got, result);
        // After a negative result the content of the output is not checked, so callers should not
        // count on it being empty.
        if (result >= 0)
            QCOMPARE(decoded, expected);
    }
}

void tst_RenovelPackage::decodingIntoAFailingDevice()
{
    QByteArray bytes("<DATEN>QUJD</DATEN>");
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray target;
    QBuffer out(&target);
    QVERIFY(out.open(QIODevice::ReadOnly)); // takes no bytes
    // QBuffer warns about a write to a device opened for reading. Qt Test fails the test if the
    // announced message does not come, so this also shows that a write was tried.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not open for writing|ReadOnly")));
    QCOMPARE(decodeBase64Element(&in, QStringLiteral("DATEN"), &out), qint64(-3));
}

// A package read mapped from its file is checked and unpacked as one held in memory, and the
// pages given back on the way are read from the file again: its bytes stay what the file holds.
void tst_RenovelPackage::mappedPackageChecksUnpacksAndKeepsItsBytes()
{
    QTemporaryDir dir;
    // The sizes lie above and below a memory page, and the folder entry has no data at all, so the
    // mapping is read in large and small stretches.
    const QList<Item> items{{"a/stored.bin", ZipFixture::randomBytes(300 * 1024, 1)},
                            {"a/small.txt", QByteArray("hello")},
                            {"b/large.bin", ZipFixture::randomBytes(700 * 1024, 2)},
                            {"c", {}, Item::Folder}};
    const QByteArray stored = ZipFixture::zip(items);
    const QByteArray compressed = ZipFixture::zip(items, true);
    for (const QByteArray &original : {stored, compressed}) {
        const QString path = dir.path() + QStringLiteral("/package.zip");
        QVERIFY(writeFile(path, original));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Declared after the file, so the mapping is destroyed first at the end of each round. The
        // bytes taken from it below must not be used after that.
        MappedPackage mapped;
        QString error;
        QVERIFY2(mapped.map(&file, &error), qPrintable(error));
        const QByteArray &package = mapped.bytes();
        QCOMPARE(package.size(), original.size());

        Scan scan;
        QVERIFY(readEntries(package, &scan));
        const QString target = dir.path() + QStringLiteral("/install");
        // The install folder does not exist at this point, in the second round because it was
        // removed again. The check accepts that and the unpacking creates it.
        QVERIFY2(checkEntries(package, target, qint64(1) << 30, true, &scan), qPrintable(scan.error));
        UnpackResult result;
        QVERIFY2(unpack(package, target, {}, {}, &result), qPrintable(result.logText));
        for (const Item &item : items) {
            if (item.kind == Item::File)
                QCOMPARE(readFile(target + QLatin1Char('/') + item.path), item.data);
        }
        QVERIFY(QFileInfo(target + QStringLiteral("/c")).isDir());
        // Gives back the whole range once more after the unpacking, so the comparison that follows
        // has to get the bytes from the file again.
        releasePages(package, 0, package.size());
        QVERIFY(package == original);
        // Otherwise the second round could pass on files that the first one had left there.
        QVERIFY(QDir(target).removeRecursively());
    }

    // A mapping of zero length is refused by the system, so an empty file needs its own path: it
    // must succeed and give empty bytes, not an error.
    QFile empty(dir.path() + QStringLiteral("/empty.zip"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    MappedPackage nothing;
    QString error;
    QVERIFY(nothing.map(&empty, &error));
    QVERIFY(nothing.bytes().isEmpty());
}

// Bytes on the heap have no file they could be read from again, so giving back their pages would
// lose them. The call has to leave such an array as it is.
void tst_RenovelPackage::releasingHeapBytesLeavesThem()
{
    const QByteArray bytes = ZipFixture::randomBytes(64 * 1024, 3);
    // The constructor taking pointer and size makes a real copy. A plain assignment would share
    // the buffer, and the comparison would hold even if the bytes had been lost.
    const QByteArray copy(bytes.constData(), bytes.size());
    releasePages(bytes, 0, bytes.size());
    QVERIFY(bytes == copy);
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_RenovelPackage)
#include "tst_renovelpackage.moc"

// A NAS folder as a destination: an sftp share on this machine mounted twice with sshfs, as two
// computers filing into one folder. sshfs numbers every path anew, refuses RENAME_NOREPLACE and keeps
// each mount's own cache of the folder.
#include "FileCopy.h"
#include "NasShare.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

class TestNas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_share = std::make_unique<NasShare>();
        QVERIFY2(m_share->ok(), qPrintable(QStringLiteral("the NAS could not start: ") + m_share->error()));
    }
    void cleanup() { m_share.reset(); }

    // The file arrives and the result says so; a move's source goes.
    void fileArrivesAndSaysSo_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void fileArrivesAndSaysSo()
    {
        QFETCH(bool, move);
        TestDir local;
        const QString source = local.createFile(QStringLiteral("a.jpg"), QByteArray(100000, 'a'));
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        const FileResult result = move ? moveFile(source, target, ExistingTarget::ToTrash)
                                       : copyFile(source, target, ExistingTarget::ToTrash);
        QVERIFY2(result.ok(), qPrintable(QStringLiteral("fault %1 errno %2")
                                             .arg(int(result.fault))
                                             .arg(result.error)));
        QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), QByteArray(100000, 'a'));
        QCOMPARE(QFile::exists(source), !move);
        QCOMPARE(QDir(m_share->server()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Another computer deleted the file this one still lists: nothing stands in the way.
    void nameDeletedThroughTheOtherMount()
    {
        TestDir local;
        const QString source = local.createFile(QStringLiteral("a.jpg"), "new");
        write(m_share->second() + QStringLiteral("/photo0001.jpg"), "old");
        const QString target = m_share->first() + QStringLiteral("/photo0001.jpg");
        QVERIFY(QFile::exists(target)); // now in the first mount's cache
        QVERIFY(QFile::remove(m_share->second() + QStringLiteral("/photo0001.jpg")));
        const FileResult result = copyFile(source, target, ExistingTarget::ToTrash);
        QVERIFY2(result.ok(), qPrintable(QStringLiteral("fault %1 errno %2")
                                             .arg(int(result.fault))
                                             .arg(result.error)));
        QVERIFY(result.trashed.isEmpty());
        QCOMPARE(contentOf(m_share->server() + QStringLiteral("/photo0001.jpg")), QByteArray("new"));
    }

private:
    std::unique_ptr<NasShare> m_share;
};

QTEST_GUILESS_MAIN(TestNas)
#include "tst_nas.moc"

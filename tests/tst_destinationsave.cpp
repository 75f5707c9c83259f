#include "DestinationSave.h"
#include "FakeSlots.h"
#include "ListFileFormat.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "TestMounts.h"
#include "Texts.h"
#include "WorkValue.h"

#include <QProcess>
#include <QtTest>

namespace {
// Sixteen distinct destinations with one of them replaced.
QStringList destinationsWith(int slot, const QString& text)
{
    QStringList list;
    for (int i = 0; i < SlotCount; ++i)
        list.push_back(QStringLiteral("/dest/slot%1/").arg(i));
    list[slot] = text;
    return list;
}

bool run(const QStringList& command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A small tmpfs for the duration of a test: read-only, or too small for what is written.
class Mount
{
public:
    explicit Mount(const QString& path) : m_path(path) {}
    ~Mount()
    {
        if (m_mounted)
            run({QStringLiteral("umount"), m_path});
    }
    bool mount(const QString& options)
    {
        m_mounted = run({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"),
                         QStringLiteral("-o"), options, QStringLiteral("tmpfs"), m_path});
        return m_mounted;
    }
    bool remountReadOnly()
    {
        return run({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,ro"), m_path});
    }

private:
    QString m_path;
    bool m_mounted = false;
};
} // namespace

class TestDestinationSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void allEmptyGivesSixteenEmptyLines();
    void failureKeepsFormerFile_data();
    void failureKeepsFormerFile();
    void unquotableDestinationWrittenAsItIs_data();
    void unquotableDestinationWrittenAsItIs();
    void untouchedSlotsKeepTheirLines_data();
    void untouchedSlotsKeepTheirLines();
    void confirmation_data();
    void confirmation();
};

void TestDestinationSave::roundTrip_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain") << 4 << "/data/photos/" << false;
    QTest::newRow("empty") << 4 << "" << false;
    QTest::newRow("japanese") << 4 << "/写真/アルバム/" << false;
    QTest::newRow("inner quote") << 4 << "/a\"b/" << false;
    QTest::newRow("comma") << 4 << "/2023,夏/" << true;
    QTest::newRow("two commas") << 0 << "/a,b,c/" << true;
    QTest::newRow("leading space") << 9 << " /lead/" << true;
    QTest::newRow("trailing space") << 15 << "/trail/ " << true;
    QTest::newRow("spaces and comma") << 15 << " /x, y/ " << true;
    QTest::newRow("tab at the end") << 7 << "/tab/\t" << true;
    QTest::newRow("line break") << 3 << "/a\n/b" << true;
}

void TestDestinationSave::roundTrip()
{
    QFETCH(int, slot);
    QFETCH(QString, destination);
    QFETCH(bool, quoted);
    TestDir dir;
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));
    const QStringList destinations = destinationsWith(slot, destination);

    const Result written = ListFile::writeDestinations(fileName, destinations);
    QVERIFY2(written, qPrintable(Texts::fault(written)));
    // Every slot comes back as it was: none is split, trimmed or shifted.
    QCOMPARE(ListFile::readFields(fileName), destinations);

    const QByteArray bytes = dir.read(QStringLiteral("mavelor.ini"));
    if (quoted) {
        QStringList expected = destinations;
        expected[slot] = u'"' + destination + u'"';
        QCOMPARE(bytes, listFileBytes(expected));
    } else {
        // Files without such destinations are written exactly as before.
        QCOMPARE(bytes, listFileBytes(destinations));
    }
}

void TestDestinationSave::allEmptyGivesSixteenEmptyLines()
{
    TestDir dir;
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));
    writeListFile(dir.path(), "old\r\nlonger than sixteen\r\nlines\r\n");
    QVERIFY(ListFile::writeDestinations(fileName, QStringList(SlotCount, QString())));
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), QByteArray("\r\n").repeated(SlotCount));
}

void TestDestinationSave::failureKeepsFormerFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder is a file") << "folder is a file";
    QTest::newRow("read-only file system") << "read-only";
    QTest::newRow("file system full while writing") << "full";
    // The short lines fit a write buffer: only its flush at the end meets the full disk.
    QTest::newRow("file system full before the save") << "full before";
}

void TestDestinationSave::failureKeepsFormerFile()
{
    QFETCH(QString, how);
    TestDir dir;
    const QByteArray former = listFileBytes(destinationsWith(0, QStringLiteral("/former/")));
    QString folder = dir.mkdir(QStringLiteral("prog"));
    QStringList destinations = destinationsWith(2, QStringLiteral("/new/"));
    Mount mount(folder);

    if (how == QLatin1String("folder is a file")) {
        folder = dir.createFile(QStringLiteral("plain-file"), "x");
    } else {
        if (!mount.mount(QStringLiteral("size=16k")))
            QSKIP("mounting a tmpfs is not allowed here");
        writeListFile(folder, former);
        if (how == QLatin1String("read-only")) {
            QVERIFY(mount.remountReadOnly());
        } else if (how == QLatin1String("full before")) {
            const QString filled = fillFileSystem(folder);
            QVERIFY2(filled.isEmpty(), qPrintable(filled));
        } else {
            // Far more than the file system holds, so a write fails after the file was opened.
            for (QString& d : destinations)
                d = QStringLiteral("/") + QString(8000, u'x') + QStringLiteral("/");
        }
    }
    const QStringList namesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    const QString fileName = folder + QStringLiteral("/mavelor.ini");
    const Result written = ListFile::writeDestinations(fileName, destinations);
    QVERIFY(!written);
    QVERIFY(!Texts::fault(written).isEmpty());
    if (how != QLatin1String("folder is a file")) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), former);
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), namesBefore);
    }
}

void TestDestinationSave::unquotableDestinationWrittenAsItIs_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("destination");
    QTest::newRow("quote and comma, first slot") << 0 << "/a\"b,c/";
    QTest::newRow("begins with a quote") << 5 << "\"/quoted/";
    QTest::newRow("quote and blanks, last slot") << 15 << " /x\"y/ ";
}

// One destination that no line can bring back does not stop the save of the others.
void TestDestinationSave::unquotableDestinationWrittenAsItIs()
{
    QFETCH(int, slot);
    QFETCH(QString, destination);
    TestDir dir;
    writeListFile(dir.path(), listFileBytes(destinationsWith(0, QStringLiteral("/former/"))));
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    QStringList destinations = destinationsWith(slot, destination);
    destinations[(slot + 3) % SlotCount] = QStringLiteral("/needs,quotes/");
    const FakeSlots slots(destinations);
    ScriptedHost host(dir.path());
    host.queueAnswers({MsgBox::Ok});

    QCOMPARE(saveDestinations(ws, slots, host, Texts::listFile()), SaveOutcome::Saved);
    QCOMPARE(host.shown().size(), 1);
    QStringList expected = destinations;
    expected[(slot + 3) % SlotCount] = QStringLiteral("\"/needs,quotes/\"");
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), listFileBytes(expected));
}

void TestDestinationSave::untouchedSlotsKeepTheirLines_data()
{
    QTest::addColumn<QByteArray>("line");    // line 3 of the file as loaded
    QTest::addColumn<QString>("now");        // what slot 2 holds at the save
    QTest::addColumn<QByteArray>("written"); // line 3 as saved

    const QString shown = QString::fromLocal8Bit("/caf\xe9/");
    QTest::newRow("latin-1, untouched") << QByteArray("/caf\xe9/") << shown << QByteArray("/caf\xe9/");
    QTest::newRow("latin-1, edited") << QByteArray("/caf\xe9/") << QStringLiteral("/cafe/")
                                     << QByteArray("/cafe/");
    QTest::newRow("blanks around, untouched")
        << QByteArray("  /a/ ") << QStringLiteral("/a/") << QByteArray("  /a/ ");
    QTest::newRow("quoted line, untouched")
        << QByteArray("\"/a,b/\"") << QStringLiteral("/a,b/") << QByteArray("\"/a,b/\"");
}

void TestDestinationSave::untouchedSlotsKeepTheirLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, now);
    QFETCH(QByteArray, written);
    TestDir dir;
    QStringList lines = destinationsWith(0, QStringLiteral("/former/"));
    QByteArray before = listFileBytes(lines.mid(0, 2)) + line + "\r\n" + listFileBytes(lines.mid(3));
    writeListFile(dir.path(), before);
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    // What the load leaves: each slot's field, and its line where the field was the whole line.
    LoadedSlots loaded;
    ListFile::FieldReader reader;
    QVERIFY(reader.open(ws.IniFile.toText()));
    FakeSlots slots;
    for (int i = 0; i < SlotCount; ++i) {
        const std::optional<QString> field = reader.readField();
        QVERIFY(field);
        slots.paths[i] = *field;
        loaded[i] = LoadedSlot{*field, true, reader.lastFieldWasLine(), reader.lastFieldLine()};
    }
    reader.close();
    slots.paths[2] = now;
    slots.paths[7] = QStringLiteral("/edited/");
    ScriptedHost host(dir.path());
    host.queueAnswers({MsgBox::Ok});

    QCOMPARE(saveDestinations(ws, slots, host, Texts::listFile(), &loaded), SaveOutcome::Saved);
    lines[7] = QStringLiteral("/edited/");
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")),
             listFileBytes(lines.mid(0, 2)) + written + "\r\n" + listFileBytes(lines.mid(3)));
}

void TestDestinationSave::confirmation_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("folderIsFile");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("written");

    QTest::newRow("OK") << MsgBox::Ok << false << int(SaveOutcome::Saved) << true;
    QTest::newRow("Cancel") << MsgBox::Cancel << false << int(SaveOutcome::Cancelled) << false;
    QTest::newRow("Cancel, folder unwritable")
        << MsgBox::Cancel << true << int(SaveOutcome::Cancelled) << false;
    QTest::newRow("OK, folder unwritable") << MsgBox::Ok << true << int(SaveOutcome::Failed) << false;
}

void TestDestinationSave::confirmation()
{
    QFETCH(int, answer);
    QFETCH(bool, folderIsFile);
    QFETCH(int, outcome);
    QFETCH(bool, written);
    TestDir dir;
    const QByteArray former = listFileBytes(QStringList(SlotCount, QStringLiteral("/former/")));
    writeListFile(dir.path(), former);
    const QString folder = folderIsFile ? dir.filePath(QStringLiteral("mavelor.ini")) : dir.path();
    Workspace ws;
    ws.IniFile = WorkValue::text(folder + QStringLiteral("/mavelor.ini"));
    ws.ChangeFrag = WorkValue::int16(1);
    const FakeSlots slots(destinationsWith(1, QStringLiteral("/edited/")));
    ScriptedHost host(dir.path());
    host.queueAnswers({answer, MsgBox::Ok});

    QCOMPARE(int(saveDestinations(ws, slots, host, Texts::listFile())), outcome);

    QCOMPARE(host.shown().first().text, QStringLiteral("ファイルを上書きします。"));
    QCOMPARE(host.shown().first().buttons, MsgBox::OkCancel);
    QCOMPARE(host.shown().first().title, QStringLiteral("Mavelor"));
    QCOMPARE(ws.X == answer, true);
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), written ? listFileBytes(slots.paths) : former);
    // The save leaves the change flag alone.
    QVERIFY(ws.ChangeFrag == 1);
    QCOMPARE(host.programEnds(), 0);
    if (outcome == int(SaveOutcome::Failed)) {
        // The failure is told, with the file and the system's reason, and nothing else is asked.
        QCOMPARE(host.shown().size(), 2);
        QCOMPARE(host.shown()[1].buttons, MsgBox::OkOnly);
        QCOMPARE(host.shown()[1].title, QStringLiteral("Mavelor"));
        QVERIFY(host.shown()[1].text.contains(ws.IniFile.toText()));
        QVERIFY(host.shown()[1].text.contains(QStringLiteral("ファイルを保存できませんでした")));
        QVERIFY(host.shown()[1].text.section(u'\n', 2).size() > 0);
    } else {
        QCOMPARE(host.shown().size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestDestinationSave)
#include "tst_destinationsave.moc"

/*
 * Tests the saving of the sixteen destination slots to the list file, both through
 * ListFile::writeDestinations and through saveDestinations with its overwrite confirmation.
 * destinationsWith builds a distinct list so that a shifted or merged slot shows up in a compare.
 * Mount and run set up small tmpfs file systems that are read-only or too full, and
 * failedSyncKeepsFormerFile reruns the test binary with a preloaded library that makes fsync fail.
 * The rows check several things: quoting is added only where a field needs it, and a failed save
 * leaves the former file byte for byte with no extra file in the folder. Destinations that cannot
 * be stored keep their former line and are named in a message, and untouched loaded slots are
 * written back as the bytes they were read from.
 */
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

#include <dlfcn.h>

namespace {
// Sixteen distinct destinations with one of them replaced.
QStringList destinationsWith(int slot, const QString& text)
{
    // Slot i holds "/dest/slot<i>/" for i from 0 to SlotCount-1, so every field differs from the
    // others; destinationsWith(2, "/new/") gives "/dest/slot0/", "/dest/slot1/", "/new/",
    // "/dest/slot3/" and so on. The slot must lie in 0..SlotCount-1.
    QStringList list;
    for (int i = 0; i < SlotCount; ++i)
        list.push_back(QStringLiteral("/dest/slot%1/").arg(i));
    list[slot] = text;
    return list;
}

// Succeeds only if the process started, finished, exited normally and returned 0;
// waitForFinished(-1) waits with no timeout and returns false when the command could not be
// started, so a missing command counts as a failure.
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
    // The unmount runs only after a successful mount, so a skipped or failed mount never unmounts
    // whatever already sits at the path.
    ~Mount()
    {
        if (m_mounted)
            run({QStringLiteral("umount"), m_path});
    }
    // options goes straight to "mount -o", for example "size=16k" for a 16 KiB tmpfs; mounting
    // usually needs privileges, so callers skip the test when this returns false.
    bool mount(const QString& options)
    {
        m_mounted = run({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"),
                         QStringLiteral("-o"), options, QStringLiteral("tmpfs"), m_path});
        return m_mounted;
    }
    // Keeps the files already written on the tmpfs, so the former list file stays readable while
    // any write to it fails.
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
    void failedSyncKeepsFormerFile();
    void unstorableDestinationKeepsFormerLine_data();
    void unstorableDestinationKeepsFormerLine();
    void untouchedSlotsKeepTheirLines_data();
    void untouchedSlotsKeepTheirLines();
    void confirmation_data();
    void confirmation();
};

// quoted tells whether the slot's line must be wrapped in double quotes; by these rows that
// happens for a comma or for blanks or a tab at either end, while an inner quote without a comma
// and an empty destination are written bare.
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
}

void TestDestinationSave::roundTrip()
{
    QFETCH(int, slot);
    QFETCH(QString, destination);
    QFETCH(bool, quoted);
    TestDir dir;
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));
    const QStringList destinations = destinationsWith(slot, destination);

    // notStored lists the slots whose destination could not be written; none of these rows has
    // such a destination.
    const ListFile::Written written = ListFile::writeDestinations(fileName, destinations);
    QVERIFY2(written.result.ok(), qPrintable(Texts::fault(written.result)));
    QVERIFY(written.notStored.isEmpty());
    // Every slot comes back as it was: none is split, trimmed or shifted.
    QCOMPARE(ListFile::readFields(fileName), destinations);

    // For a quoted row the file must equal a plain write of the list with only that slot wrapped,
    // e.g. slot 9 " /lead/" becomes the line "\" /lead/\"" and the other fifteen lines are
    // unchanged.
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

// The former file has three lines of other content; the save replaces it whole, so the result is
// exactly sixteen CRLF pairs (32 bytes) and nothing of the old text survives.
void TestDestinationSave::allEmptyGivesSixteenEmptyLines()
{
    TestDir dir;
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));
    writeListFile(dir.path(), "old\r\nlonger than sixteen\r\nlines\r\n");
    QVERIFY(ListFile::writeDestinations(fileName, QStringList(SlotCount, QString())).result.ok());
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), QByteArray("\r\n").repeated(SlotCount));
}

// how picks the setup in failureKeepsFormerFile, and reason is a fragment that the failure message
// shown to the user must contain.
void TestDestinationSave::failureKeepsFormerFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // in the words the user reads
    QTest::newRow("folder is a file") << "folder is a file"
                                      << "フォルダではありません";
    QTest::newRow("read-only file system") << "read-only"
                                           << "読み取り専用のファイルシステム";
    QTest::newRow("file system full while writing") << "full"
                                                    << "空きが足りません";
    // The short lines fit a write buffer: only its flush at the end meets the full disk.
    QTest::newRow("file system full before the save") << "full before"
                                                      << "空きが足りません";
}

void TestDestinationSave::failureKeepsFormerFile()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    TestDir dir;
    const QByteArray former = listFileBytes(destinationsWith(0, QStringLiteral("/former/")));
    QString folder = dir.mkdir(QStringLiteral("prog"));
    QStringList destinations = destinationsWith(2, QStringLiteral("/new/"));
    // Created before the branches so its destructor unmounts at the end of every path that
    // mounted, including the failed checks that return early.
    Mount mount(folder);

    if (how == QLatin1String("folder is a file")) {
        // folder now names a plain file, so the list file path below has a file as its parent and
        // opening it fails; nothing is mounted here and no former file is compared.
        folder = dir.createFile(QStringLiteral("plain-file"), "x");
    } else {
        // The tmpfs is mounted over the prog folder, so the former file written next lives on the
        // small file system.
        if (!mount.mount(QStringLiteral("size=16k")))
            QSKIP("mounting a tmpfs is not allowed here");
        writeListFile(folder, former);
        if (how == QLatin1String("read-only")) {
            QVERIFY(mount.remountReadOnly());
        } else if (how == QLatin1String("full before")) {
            // fillFileSystem returns an empty string when it succeeded and a message otherwise,
            // which QVERIFY2 prints.
            const QString filled = fillFileSystem(folder);
            QVERIFY2(filled.isEmpty(), qPrintable(filled));
        } else {
            // Far more than the file system holds, so a write fails after the file was opened.
            for (QString& d : destinations)
                d = QStringLiteral("/") + QString(4000, u'x') + QStringLiteral("/");
        }
    }
    // Taken after all setup, so comparing with it after the failed save shows whether a temporary
    // file was left behind.
    const QStringList namesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    const QString fileName = folder + QStringLiteral("/mavelor.ini");
    // In the "full" row sixteen lines of about 4002 bytes each, roughly 64 KB, are written to a 16
    // KiB tmpfs, so a write fails partway.
    const Result written = ListFile::writeDestinations(fileName, destinations).result;
    QVERIFY(!written.ok());
    const QString told = Texts::saveFailed(fileName, written);
    QVERIFY2(told.contains(reason), qPrintable(told));
    // The folder-is-a-file row has no former file, so only the message is checked there.
    if (how != QLatin1String("folder is a file")) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), former);
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), namesBefore);
    }
}

// reason holds a ListFile::Unstorable value as an int; slots and kept are parallel, kept[k] being
// the line slots[k] must have after the save.
void TestDestinationSave::unstorableDestinationKeepsFormerLine_data()
{
    QTest::addColumn<QByteArray>("former"); // the file before the save; null: no file
    QTest::addColumn<QList<int>>("slots");  // the slots that get the destination
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QByteArrayList>("kept"); // per slot in slots: its line after the save
    QTest::addColumn<int>("reason");

    QByteArrayList lines;
    for (int i = 0; i < SlotCount; ++i)
        lines.push_back("/former/slot" + QByteArray::number(i) + "/");
    // The former lines give the special cases: slot 3 holds a latin-1 byte, slot 6 is empty, slot
    // 8 has a bare comma, slot 9 opens a quote it never closes and slot 15 is already quoted.
    lines[3] = "/caf\xe9/";
    lines[6] = "";
    lines[8] = "/p,q/";
    lines[9] = "\"/opens/a/quote";
    lines[15] = "\"/x,y/\"";
    // Sixteen CRLF-terminated lines, the form written by listFileBytes.
    const QByteArray full = lines.join("\r\n") + "\r\n";
    // A quote after a comma: the load gives slot 1 a text of many lines.
    QByteArrayList spoilt = lines;
    // Slot 0's line has a quote after a comma, which, per the comment above, makes the load merge
    // the following lines into slot 1.
    spoilt[0] = "/x,\"y/";
    // Only three lines, so slots 3 to 15 have no line in the former file.
    const QByteArray short3 = "/former/0/\r\n/former/1/\r\n/former/2/\r\n";
    const QString quoteAndComma = QStringLiteral("/a\"b,c/");
    const int qc = int(ListFile::Unstorable::QuoteAndComma);

    QTest::newRow("quote and comma, first slot")
        << full << QList<int>{0} << quoteAndComma << QByteArrayList{"/former/slot0/"} << qc;
    QTest::newRow("quote and comma, latin-1 line kept as its bytes")
        << full << QList<int>{3} << quoteAndComma << QByteArrayList{"/caf\xe9/"} << qc;
    QTest::newRow("quote and comma, quoted line kept")
        << full << QList<int>{15} << quoteAndComma << QByteArrayList{"\"/x,y/\""} << qc;
    QTest::newRow("quote and comma, former line empty")
        << full << QList<int>{6} << quoteAndComma << QByteArrayList{""} << qc;
    QTest::newRow("line break") << full << QList<int>{5} << QStringLiteral("/a\n/b/")
                                << QByteArrayList{"/former/slot5/"} << int(ListFile::Unstorable::LineBreak);
    QTest::newRow("CR LF") << full << QList<int>{14} << QStringLiteral("/a/\r\n")
                           << QByteArrayList{"/former/slot14/"} << int(ListFile::Unstorable::LineBreak);
    QTest::newRow("begins with a quote, two slots")
        << full << QList<int>{1, 12} << QStringLiteral("\"/q/")
        << QByteArrayList{"/former/slot1/", "/former/slot12/"} << int(ListFile::Unstorable::LeadingQuote);
    // Kept, these lines would shift or swallow the slots after them.
    QTest::newRow("former line is two fields")
        << full << QList<int>{8} << quoteAndComma << QByteArrayList{""} << qc;
    QTest::newRow("former line opens a quote")
        << full << QList<int>{9} << quoteAndComma << QByteArrayList{""} << qc;
    QTest::newRow("spoilt file: the lines after the spoilt one stay")
        << spoilt.join("\r\n") + "\r\n"
        << QList<int>{1, 2} << QStringLiteral("y/\r\n/former/slot1/")
        << QByteArrayList{"/former/slot1/", "/former/slot2/"} << int(ListFile::Unstorable::LineBreak);
    // Slot 2 keeps its line from the three-line file, while slot 9 has no former line and is
    // written as an empty line.
    QTest::newRow("short file: a slot it has and one past its end")
        << short3 << QList<int>{2, 9} << quoteAndComma << QByteArrayList{"/former/2/", ""} << qc;
    // A null array means no file is written before the save, so the unstorable slot is left as an
    // empty line.
    QTest::newRow("no file") << QByteArray() << QList<int>{4} << quoteAndComma << QByteArrayList{""} << qc;
}

// A destination that no line brings back is not written: its line stays as the file had it, and the
// other slots are saved as always and read back unchanged. The message names the slot and the reason.
void TestDestinationSave::unstorableDestinationKeepsFormerLine()
{
    QFETCH(QByteArray, former);
    QFETCH(QList<int>, slots);
    QFETCH(QString, destination);
    QFETCH(QByteArrayList, kept);
    QFETCH(int, reason);
    TestDir dir;
    if (!former.isNull())
        writeListFile(dir.path(), former);
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));
    // Only IniFile is set; saveDestinations takes the path from it and the destinations from
    // FakeSlots.
    Workspace ws;
    ws.IniFile = WorkValue::text(fileName);
    QStringList destinations = destinationsWith(0, QStringLiteral("/dest/slot0/"));
    // Slot 10 needs quoting in every row, showing that a partial save still quotes the other slots
    // it writes.
    destinations[10] = QStringLiteral("/needs,quotes/");
    for (int slot : slots)
        destinations[slot] = destination;
    const FakeSlots fake(destinations);
    ScriptedHost host(dir.path());
    // The first OK answers the overwrite confirmation, the second the message that names the slots
    // not stored.
    host.queueAnswers({MsgBox::Ok, MsgBox::Ok});

    QCOMPARE(saveDestinations(ws, fake, host, Texts::listFile()), SaveOutcome::PartlySaved);

    QByteArrayList expected;
    for (int i = 0; i < SlotCount; ++i)
        expected.push_back(destinations[i].toUtf8());
    // Every written slot is its UTF-8 text except slot 10, which gets the quotes; the loop below
    // then puts the kept lines in the unstorable slots.
    expected[10] = "\"/needs,quotes/\"";
    QList<ListFile::NotStored> notStored;
    for (int k = 0; k < slots.size(); ++k) {
        expected[slots[k]] = kept[k];
        notStored.push_back({slots[k], ListFile::Unstorable(reason)});
    }
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), expected.join("\r\n") + "\r\n");
    const QStringList readBack = ListFile::readFields(fileName);
    // Slots left with their former lines are skipped: their kept line, e.g. an empty one, need not
    // read back as the destination the slot held.
    for (int i = 0; i < SlotCount; ++i) {
        if (!slots.contains(i))
            QCOMPARE(readBack[i], destinations[i]);
    }

    // shown()[0] is the overwrite confirmation; the second box reports the unstored slots with OK
    // only.
    QCOMPARE(host.shown().size(), 2);
    const ScriptedHost::Shown& told = host.shown()[1];
    QCOMPARE(told.buttons, MsgBox::OkOnly);
    QCOMPARE(told.title, QStringLiteral("Mavelor"));
    QCOMPARE(told.text, Texts::notStored(fileName, notStored));
    for (int slot : slots)
        QVERIFY(told.text.contains(QStringLiteral("上から %1 番目のスロット").arg(slot + 1)));
    // A save, even a partial one, does not end the program.
    QCOMPARE(host.programEnds(), 0);
}

void TestDestinationSave::untouchedSlotsKeepTheirLines_data()
{
    QTest::addColumn<QByteArray>("line");    // line 3 of the file as loaded
    QTest::addColumn<QString>("now");        // what slot 2 holds at the save
    QTest::addColumn<QByteArray>("written"); // line 3 as saved

    // For the untouched latin-1 row slot 2 holds the line decoded with the local 8-bit codec, and
    // the save must write the original single byte back rather than a new encoding of the text.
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
    // Mirrors the load: each field is read in turn, and LoadedSlot records the field, that it was
    // read, whether it was the whole line and the raw line bytes, which saveDestinations receives
    // through the last argument.
    ListFile::FieldReader reader;
    QVERIFY(reader.open(ws.IniFile.toText()).ok());
    FakeSlots slots;
    for (int i = 0; i < SlotCount; ++i) {
        const std::optional<QString> field = reader.readField();
        QVERIFY(field);
        slots.paths[i] = *field;
        loaded[i] = LoadedSlot{*field, true, reader.lastFieldWasLine(), reader.lastFieldLine()};
    }
    reader.close();
    // Slot 7 is edited too, so the save has a real change to write beside slot 2.
    slots.paths[2] = now;
    slots.paths[7] = QStringLiteral("/edited/");
    ScriptedHost host(dir.path());
    // A single OK answers the overwrite confirmation; no other box is expected.
    host.queueAnswers({MsgBox::Ok});

    QCOMPARE(saveDestinations(ws, slots, host, Texts::listFile(), &loaded), SaveOutcome::Saved);
    lines[7] = QStringLiteral("/edited/");
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")),
             listFileBytes(lines.mid(0, 2)) + written + "\r\n" + listFileBytes(lines.mid(3)));
}

// dlsym with RTLD_DEFAULT finds the marker symbol only when the shim is already loaded into this
// process, so the check separates the parent run from the child run.
void TestDestinationSave::failedSyncKeepsFormerFile()
{
    // fsync fails only through the preloaded shim: without it, this test runs itself again with it.
    if (!::dlsym(RTLD_DEFAULT, "mavelor_failing_sync")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // MAVELOR_FAILING_SYNC is a build-time string literal naming the library to preload.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MAVELOR_FAILING_SYNC));
        // A sanitized build wants its runtime first; the shim comes first here on purpose.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child runs only this test function, chosen by name, and gets at most 60 seconds.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("failedSyncKeepsFormerFile")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A child that skipped would still exit with 0, so its output is checked for SKIP as well.
        QVERIFY2(!output.contains("SKIP"), output.constData());
        return;
    }
    TestDir dir;
    const QByteArray former = listFileBytes(destinationsWith(0, QStringLiteral("/former/")));
    writeListFile(dir.path(), former);
    const QStringList namesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const QString fileName = dir.filePath(QStringLiteral("mavelor.ini"));

    // Every file in the folder: the temporary file may have no name of its own yet.
    qputenv("MAVELOR_FAIL_SYNC", QFile::encodeName(dir.path()));
    // The variable is set only around this call, so any other writing in the process syncs
    // normally.
    const Result written =
        ListFile::writeDestinations(fileName, destinationsWith(2, QStringLiteral("/new/"))).result;
    qunsetenv("MAVELOR_FAIL_SYNC");

    // Written but not on the disk: the save failed, and the former file is there as it was.
    QVERIFY(!written.ok());
    // The shim's failure reaches the caller as EIO in the error field of Result.
    QCOMPARE(written.error, EIO);
    const QString told = Texts::saveFailed(fileName, written);
    QVERIFY2(told.contains(QStringLiteral("入出力エラー")), qPrintable(told));
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), former);
    // The folder holds the same files as before, so the temporary file was removed after the
    // failed sync.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), namesBefore);
}

// answer is the reply to the overwrite confirmation, and outcome a SaveOutcome value as int;
// written tells whether the file must now hold the slots.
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
    // With folderIsFile the folder path is the existing mavelor.ini, so IniFile becomes
    // ".../mavelor.ini/mavelor.ini", which cannot be written, while the real file stays as the
    // compare target.
    const QString folder = folderIsFile ? dir.filePath(QStringLiteral("mavelor.ini")) : dir.path();
    Workspace ws;
    ws.IniFile = WorkValue::text(folder + QStringLiteral("/mavelor.ini"));
    // Set to 1 beforehand so the check at the end can show that no outcome of the save clears it.
    ws.ChangeFrag = WorkValue::int16(1);
    const FakeSlots slots(destinationsWith(1, QStringLiteral("/edited/")));
    ScriptedHost host(dir.path());
    // The second answer is used only when the save fails and its message box is shown.
    host.queueAnswers({answer, MsgBox::Ok});

    QCOMPARE(int(saveDestinations(ws, slots, host, Texts::listFile())), outcome);

    QCOMPARE(host.shown().first().text, QStringLiteral("ファイルを上書きします。"));
    QCOMPARE(host.shown().first().buttons, MsgBox::OkCancel);
    QCOMPARE(host.shown().first().title, QStringLiteral("Mavelor"));
    QCOMPARE(ws.X == answer, true);
    // dir.read always reads the real mavelor.ini in the test folder, which must hold the slots
    // after OK and the former bytes after Cancel or a failure.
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
        // From the third line on the text must be non-empty, which is where the system's reason
        // appears.
        QVERIFY(host.shown()[1].text.section(u'\n', 2).size() > 0);
    } else {
        QCOMPARE(host.shown().size(), 1);
    }
}

// Runs the tests under a QCoreApplication with no widgets; ScriptedHost answers every message box
// from its queue.
QTEST_GUILESS_MAIN(TestDestinationSave)
#include "tst_destinationsave.moc"

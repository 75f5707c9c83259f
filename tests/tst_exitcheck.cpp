/*
 * Tests runExitCheck, which on leaving compares the sixteen slots with the list file and decides
 * whether to ask "save?", and how that question chains into saveDestinations. The decision rows
 * cover the Yes/No question, the OK/Cancel overwrite confirmation after Yes, and which differences
 * count, such as letter case, line ends, quoting, short, long or missing files. Other tests run
 * several calls in order on one Workspace, showing that ChangeFrag, once set by a question, stays
 * set across a later plain save. A cancelled plain save does not set it, and a save that fails
 * returns to the program instead of ending it. fieldsMissingAtLoadAndNow passes a LoadedSlots
 * record so the check can tell fields the load really had from slots filled past the end of a
 * short file.
 */
#include "DestinationSave.h"
#include "ExitCheck.h"
#include "FakeSlots.h"
#include "ListFileFormat.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "Texts.h"
#include "WorkValue.h"

#include <QtTest>

namespace {
// Box texts are compared with these exactly; a box with Changed must offer Yes/No, any other box
// OK/Cancel.
const QString Changed = QStringLiteral("内容は変更されています。保存しますか？");
const QString Overwrite = QStringLiteral("ファイルを上書きします。");

// What the file holds: sixteen destinations, some of them empty.
QStringList fileSlots()
{
    // Only slots 0, 1, 5 and 9 hold a destination; the other twelve are empty, so short files and
    // emptied slots are easy to build.
    QStringList list(SlotCount, QString());
    list[0] = QStringLiteral("/photos/2023/");
    list[1] = QStringLiteral("/photos/2024/");
    list[5] = QStringLiteral("/写真/");
    list[9] = QStringLiteral("/scans/");
    return list;
}

// Takes the list by value and returns the changed copy, leaving the caller's list as it was.
QStringList edited(QStringList list, int slot, const QString& text)
{
    list[slot] = text;
    return list;
}

QByteArray linesOf(const QStringList& lines)
{
    return listFileBytes(lines);
}
} // namespace

class TestExitCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decision_data();
    void decision();
    void askedAgainAfterCancelledSave();
    void cancelledPlainSaveDoesNotStick();
    void savedQuotedDestinationsMatchNextTime();
    void failedSaveReturns();
    void fieldsMissingAtLoadAndNow_data();
    void fieldsMissingAtLoadAndNow();
};

// answers are queued in order and must all be used; asked lists the texts of the boxes expected,
// in the order shown.
void TestExitCheck::decision_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QStringList>("slots");
    QTest::addColumn<int>("changeFragBefore");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("rewritten");

    const QStringList file = fileSlots();
    const QByteArray bytes = linesOf(file);
    const QStringList edit = edited(file, 3, QStringLiteral("/new/"));
    const int ended = int(ExitOutcome::Ended);
    const int cancelled = int(ExitOutcome::SaveCancelled);
    const QList<int> none;
    const QList<int> no{MsgBox::No};
    const QList<int> yesOk{MsgBox::Yes, MsgBox::Ok};
    const QList<int> yesCancel{MsgBox::Yes, MsgBox::Cancel};
    const QStringList both{Changed, Overwrite};

    // The five rows of the decision.
    QTest::newRow("all same") << true << bytes << file << 0 << none << QStringList() << ended << false;
    // Slot 3 becomes "/new/" where the file has an empty line, so the slots differ and the
    // question is asked.
    QTest::newRow("difference, No") << true << bytes << edit << 0 << no << QStringList{Changed} << ended
                                    << false;
    QTest::newRow("difference, Yes, OK") << true << bytes << edit << 0 << yesOk << both << ended << true;
    QTest::newRow("difference, Yes, Cancel")
        << true << bytes << edit << 0 << yesCancel << both << cancelled << false;
    // With ChangeFrag already 1 the question comes even though slots and file are the same.
    QTest::newRow("same, flag set earlier, No")
        << true << bytes << file << 1 << no << QStringList{Changed} << ended << false;
    QTest::newRow("same, flag set earlier, Yes, OK")
        << true << bytes << file << 1 << yesOk << both << ended << true;
    QTest::newRow("same, flag set earlier, Yes, Cancel")
        << true << bytes << file << 1 << yesCancel << both << cancelled << false;

    // What counts as a difference.
    QTest::newRow("letter case") << true << bytes << edited(file, 0, QStringLiteral("/Photos/2023/")) << 0
                                 << no << QStringList{Changed} << ended << false;
    // A slot emptied where the file has a destination counts as a difference.
    QTest::newRow("emptied slot") << true << bytes << edited(file, 9, QString()) << 0 << no
                                  << QStringList{Changed} << ended << false;
    QTest::newRow("last slot") << true << bytes << edited(file, 15, QStringLiteral("/x/")) << 0 << no
                               << QStringList{Changed} << ended << false;
    // The same file with LF line ends reads as the same fields, so no question is asked.
    QTest::newRow("LF line ends read alike") << true << QByteArray(bytes).replace("\r\n", "\n") << file << 0
                                             << none << QStringList() << ended << false;
    // An old file with a comma reads as two fields: the slot differs.
    const QStringList comma = edited(file, 2, QStringLiteral("/a,b/"));
    QTest::newRow("comma written unquoted")
        << true << linesOf(comma) << comma << 0 << no << QStringList{Changed} << ended << false;
    // The file line "\"/a,b/\"" reads back as the single field "/a,b/", equal to slot 2.
    QTest::newRow("comma written quoted") << true << linesOf(edited(file, 2, QStringLiteral("\"/a,b/\"")))
                                          << comma << 0 << none << QStringList() << ended << false;

    // A missing or short file no longer drops the slots without a question.
    QTest::newRow("no file, slots set, No")
        << false << QByteArray() << file << 0 << no << QStringList{Changed} << ended << false;
    // With no file and Yes then OK, the save creates the file holding the slots.
    QTest::newRow("no file, slots set, Yes, OK")
        << false << QByteArray() << file << 0 << yesOk << both << ended << true;
    // Nothing in the slots and no file: no question, and no file is created (checked at the end of
    // decision).
    QTest::newRow("no file, all slots empty") << false << QByteArray() << QStringList(SlotCount, QString())
                                              << 0 << none << QStringList() << ended << false;
    QTest::newRow("empty file, all slots empty") << true << QByteArray() << QStringList(SlotCount, QString())
                                                 << 0 << none << QStringList() << ended << false;
    QTest::newRow("10-line file, rest empty")
        << true << linesOf(file.mid(0, 10)) << file << 0 << none << QStringList() << ended << false;
    // Slot 12 lies past the end of the ten-line file, and setting it counts as a difference.
    QTest::newRow("10-line file, slot 12 set")
        << true << linesOf(file.mid(0, 10)) << edited(file, 12, QStringLiteral("/x/")) << 0 << no
        << QStringList{Changed} << ended << false;
    QTest::newRow("10-line file, slot 12 set, Yes, OK")
        << true << linesOf(file.mid(0, 10)) << edited(file, 12, QStringLiteral("/x/")) << 0 << yesOk << both
        << ended << true;
    // Lines after the 16th are never read and the file is left as it is.
    const QStringList twenty = file + QStringList{"/17/", "/18/", "/19/", "/20/"};
    // The first sixteen lines equal the slots, so no question is asked and the four extra lines
    // stay in the file.
    QTest::newRow("20-line file") << true << linesOf(twenty) << file << 0 << none << QStringList() << ended
                                  << false;
}

void TestExitCheck::decision()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, fileBytes);
    QFETCH(QStringList, slots);
    QFETCH(int, changeFragBefore);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(int, outcome);
    QFETCH(bool, rewritten);

    TestDir dir;
    if (fileExists)
        writeListFile(dir.path(), fileBytes);
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    ws.ChangeFrag = WorkValue::int16(static_cast<qint16>(changeFragBefore));
    const FakeSlots fake(slots);
    ScriptedHost host(dir.path());
    // Each answer is queued separately in row order; the host hands them out in that order.
    for (int answer : answers)
        host.queueAnswers({answer});

    QCOMPARE(int(runExitCheck(ws, fake, host, Texts::listFile())), outcome);

    QStringList shownTexts;
    for (const ScriptedHost::Shown& box : host.shown()) {
        shownTexts.push_back(box.text);
        QCOMPARE(box.title, QStringLiteral("Mavelor"));
        QCOMPARE(box.buttons, box.text == Changed ? MsgBox::YesNo : MsgBox::OkCancel);
    }
    QCOMPARE(shownTexts, asked);
    // Every queued answer has been used, so no expected box was left out.
    QCOMPARE(host.pendingAnswers(), 0);
    // Only ExitOutcome::Ended ends the program; a cancelled or failed save returns to it.
    QCOMPARE(host.programEnds(), outcome == int(ExitOutcome::Ended) ? 1 : 0);
    // Once asked, the flag stays until the next load.
    QCOMPARE(ws.ChangeFrag == 1, !asked.isEmpty());

    // A rewrite must leave exactly the bytes of the slots; otherwise the file stays as it was, or
    // stays absent if there was none.
    if (rewritten)
        QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), linesOf(slots));
    else if (fileExists)
        QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), fileBytes);
    else
        QVERIFY(!dir.exists(QStringLiteral("mavelor.ini")));
}

// One Workspace goes through exit check, plain save and exit check again, so ChangeFrag carries
// over between the calls.
void TestExitCheck::askedAgainAfterCancelledSave()
{
    TestDir dir;
    writeListFile(dir.path(), linesOf(fileSlots()));
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    const FakeSlots fake(edited(fileSlots(), 4, QStringLiteral("/edited/")));
    ScriptedHost host(dir.path());

    // Yes sets the flag and Cancel stops the save, so nothing is written and the program is not
    // ended.
    host.queueAnswers({MsgBox::Yes, MsgBox::Cancel});
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::SaveCancelled);
    // A plain save now makes the file match the slots...
    host.queueAnswers({MsgBox::Ok});
    QCOMPARE(saveDestinations(ws, fake, host, Texts::listFile()), SaveOutcome::Saved);
    QCOMPARE(dir.read(QStringLiteral("mavelor.ini")), linesOf(fake.paths));
    // ...yet leaving asks again, as the flag stays until the next load.
    host.clearShown();
    host.queueAnswers({MsgBox::No});
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::Ended);
    QCOMPARE(host.shown().size(), 1);
    QCOMPARE(host.shown().first().text, Changed);
}

// With the flag clear and the slots equal to the file, a plain save cancelled at its confirmation
// must not make the next exit check ask.
void TestExitCheck::cancelledPlainSaveDoesNotStick()
{
    TestDir dir;
    writeListFile(dir.path(), linesOf(fileSlots()));
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    ws.ChangeFrag = WorkValue::int16(0);
    const FakeSlots fake(fileSlots());
    ScriptedHost host(dir.path());

    host.queueAnswers({MsgBox::Cancel});
    QCOMPARE(saveDestinations(ws, fake, host, Texts::listFile()), SaveOutcome::Cancelled);
    host.clearShown();
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::Ended);
    QVERIFY(host.shown().isEmpty());
    QCOMPARE(host.programEnds(), 1);
}

// No file exists at first, so the set slots differ from it and Yes then OK creates it with slots
// 2, 6 and 7 quoted.
void TestExitCheck::savedQuotedDestinationsMatchNextTime()
{
    TestDir dir;
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    QStringList slots = fileSlots();
    slots[2] = QStringLiteral("/2023,夏/");
    slots[6] = QStringLiteral(" /lead/");
    slots[7] = QStringLiteral("/trail/ ");
    const FakeSlots fake(slots);
    ScriptedHost host(dir.path());
    host.queueAnswers({MsgBox::Yes, MsgBox::Ok});
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::Ended);
    QCOMPARE(host.shown().size(), 2);

    // After a load (which clears the flag) the same slots match the file.
    ws.ChangeFrag = WorkValue::int16(0);
    host.clearShown();
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::Ended);
    QVERIFY(host.shown().isEmpty());
    // The comma and the leading and trailing blanks come back unchanged, so the quoting written by
    // the save is read back exactly.
    QCOMPARE(ListFile::readFields(ws.IniFile.toText()), slots);
}

void TestExitCheck::failedSaveReturns()
{
    TestDir dir;
    // The program folder's parent is a file: nothing can be written there.
    const QString blocker = dir.createFile(QStringLiteral("blocker"), "x");
    Workspace ws;
    // The path goes through the blocker file, so the folders cannot be created and the save fails.
    ws.IniFile = WorkValue::text(blocker + QStringLiteral("/prog/mavelor.ini"));
    const FakeSlots fake(fileSlots());
    ScriptedHost host(dir.path());
    // Yes to the question, OK to the overwrite confirmation, OK to the failure message.
    host.queueAnswers({MsgBox::Yes, MsgBox::Ok, MsgBox::Ok});

    // SaveFailed returns to the program: nothing is ended and the third box reports the failure
    // with the file's path.
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile()), ExitOutcome::SaveFailed);
    QCOMPARE(host.programEnds(), 0);
    QCOMPARE(host.shown().size(), 3);
    QCOMPARE(host.shown()[2].buttons, MsgBox::OkOnly);
    QCOMPARE(host.shown()[2].title, QStringLiteral("Mavelor"));
    QVERIFY(host.shown()[2].text.contains(ws.IniFile.toText()));
    // The blocker file is untouched by the failed save.
    QCOMPARE(dir.read(QStringLiteral("blocker")), QByteArray("x"));
}

// Each row sets how many fields the load saw, how many lines the file has at the exit check, and
// which slot, if any, was edited since.
void TestExitCheck::fieldsMissingAtLoadAndNow_data()
{
    QTest::addColumn<int>("fieldsAtLoad"); // how many fields the file had when the slots were loaded
    QTest::addColumn<int>("linesNow");     // -1: the file is gone
    QTest::addColumn<int>("editSlot");     // -1: nothing edited
    QTest::addColumn<bool>("asked");

    // Past the end of a short file the load shows the last field again; untouched, that is no change.
    QTest::newRow("short at load and now, untouched") << 3 << 3 << -1 << false;
    QTest::newRow("short at load and now, slot past the end edited") << 3 << 3 << 12 << true;
    QTest::newRow("short at load and now, last line's slot edited") << 3 << 3 << 2 << true;
    // Fields the load had that are gone now: the slots would be lost without a question.
    QTest::newRow("full at load, short now") << 16 << 3 << -1 << true;
    QTest::newRow("full at load, gone now") << 16 << -1 << -1 << true;
    QTest::newRow("short at load, gone now") << 3 << -1 << -1 << true;
    // No file at load and none now, so every slot is empty and nothing differs.
    QTest::newRow("none at load, none now, untouched") << 0 << -1 << -1 << false;
    QTest::newRow("none at load, none now, slot filled") << 0 << -1 << 0 << true;
}

void TestExitCheck::fieldsMissingAtLoadAndNow()
{
    QFETCH(int, fieldsAtLoad);
    QFETCH(int, linesNow);
    QFETCH(int, editSlot);
    QFETCH(bool, asked);
    TestDir dir;
    QStringList lines;
    for (int i = 0; i < SlotCount; ++i)
        lines.push_back(QStringLiteral("/line%1/").arg(i + 1));
    // What the load leaves: the file's fields, and past its end the last field again.
    LoadedSlots loaded;
    FakeSlots fake;
    for (int i = 0; i < SlotCount; ++i) {
        const bool had = i < fieldsAtLoad;
        // With fieldsAtLoad 3, slots 0 to 2 get "/line1/" to "/line3/" and slots 3 to 15 repeat
        // "/line3/" but are marked as not read; with 0 every slot is empty.
        const QString text = had ? lines[i] : (fieldsAtLoad > 0 ? lines[fieldsAtLoad - 1] : QString());
        // The read flag and the whole-line flag both follow had, and the raw line is the text's
        // UTF-8 bytes.
        loaded[i] = LoadedSlot{text, had, had, text.toUtf8()};
        fake.paths[i] = text;
    }
    if (editSlot >= 0)
        fake.paths[editSlot] = QStringLiteral("/edited/");
    // linesNow of -1 writes no file; otherwise the file holds the first linesNow lines.
    if (linesNow >= 0)
        writeListFile(dir.path(), linesOf(lines.mid(0, linesNow)));
    Workspace ws;
    ws.IniFile = WorkValue::text(dir.filePath(QStringLiteral("mavelor.ini")));
    ScriptedHost host(dir.path());
    // No is queued only when a question is expected, so an unasked row has no answer for any box.
    if (asked)
        host.queueAnswers({MsgBox::No});

    // The LoadedSlots record is passed so the check compares against what the load actually read,
    // not only the file as it is now.
    QCOMPARE(runExitCheck(ws, fake, host, Texts::listFile(), &loaded), ExitOutcome::Ended);
    QCOMPARE(host.shown().size(), asked ? 1 : 0);
    QVERIFY(!host.unexpectedBox());
    QCOMPARE(host.programEnds(), 1);
}

// Runs the tests under a QCoreApplication with no widgets; all boxes go through ScriptedHost.
QTEST_GUILESS_MAIN(TestExitCheck)
#include "tst_exitcheck.moc"

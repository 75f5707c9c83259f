/*
 * Tests how Form1 loads its list file, at start and on reload. Each row writes a list file into a
 * program folder under a fixture directory and starts the form. All SlotCount slots, rendered by
 * slotText, are then compared with expectations, after expand turns their placeholders into real
 * fixture paths. init builds the folders the slots point at, and cleanup ends the window fixture
 * after each test. Further tests check that a reload replaces typed edits and brings the browsers
 * back to the program folder.
 */
#include "Form1.h"
#include "WindowFixture.h"
#include "ui/DirList.h"
#include "ui/FileList.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Slot expectations are written "destination|fixed part|number|R" (R usable, D disabled);
// {A}, {B}, {C}, {E}, {M} stand for the fixture folders, {P} for the program folder.
class TestLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void failures_data();
    void failures();
    void reloadReplacesEditsAndKeepsFailedInference();
    void browserEndsOnProgramFolder();

private:
    QString expand(QString text) const;
    QString slotText(const Form1& form, int i) const;

    WindowFixture m_window;
    // Points into the fixture's directory; it is set in init and only valid until cleanup.
    TestDir* m_dir = nullptr;
};

void TestLoad::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    // The highest number in a is 0012, so the expected slot shows photo with next number 13.
    m_dir->createFile(QStringLiteral("a/photo0012.jpg"));
    m_dir->createFile(QStringLiteral("a/photo0011.jpg"));
    // IMG_0099 gives the fixed part IMG_ and the number 100.
    m_dir->createFile(QStringLiteral("b/IMG_0099.JPG"));
    m_dir->mkdir(QStringLiteral("c"));
    m_dir->createFile(QStringLiteral("e/ab.txt"));
    m_dir->mkdir(QStringLiteral("prog"));
}

void TestLoad::cleanup()
{
    m_window.end();
}

QString TestLoad::expand(QString text) const
{
    text.replace(QStringLiteral("{A}"), m_dir->filePath(QStringLiteral("a")));
    text.replace(QStringLiteral("{B}"), m_dir->filePath(QStringLiteral("b")));
    text.replace(QStringLiteral("{C}"), m_dir->filePath(QStringLiteral("c")));
    text.replace(QStringLiteral("{E}"), m_dir->filePath(QStringLiteral("e")));
    // {M} names a folder that is never created.
    text.replace(QStringLiteral("{M}"), m_dir->filePath(QStringLiteral("missing")));
    text.replace(QStringLiteral("{P}"), m_dir->filePath(QStringLiteral("prog")));
    return text;
}

QString TestLoad::slotText(const Form1& form, int i) const
{
    // Each slot becomes "destination|fixed part|number|R or D", the format that failures_data
    // writes.
    const bool usable = form.StartRen[i]->isEnabled();
    // Caption and enabled flag always go together.
    if (form.StartRen[i]->text() != (usable ? QStringLiteral("Rename") : QStringLiteral("Disabled")))
        return QStringLiteral("caption/enabled mismatch");
    return QStringList{form.CopyPath[i]->text(), form.File_Name[i]->text(), form.File_No[i]->text(),
                       usable ? QStringLiteral("R") : QStringLiteral("D")}
        .join(QLatin1Char('|'));
}

void TestLoad::failures_data()
{
    QTest::addColumn<QByteArray>("listFile");  // null: no file at all
    QTest::addColumn<QStringList>("expected"); // the last entry stands for every later slot

    const QString empty = QStringLiteral("|||D");
    // An empty slot has no texts and is disabled.
    QTest::newRow("no file") << QByteArray() << QStringList{empty};
    QTest::newRow("empty file") << QByteArray("") << QStringList{empty};
    QTest::newRow("16 good lines") << QByteArray("{A}/\r\n{B}/\r\n{C}/\r\n").repeated(5) + "{A}/\r\n"
                                   << QStringList{"{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R",
                                                  "{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R",
                                                  "{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R",
                                                  "{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R",
                                                  "{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R",
                                                  "{A}/|photo|13|R"};
    // With fewer lines than slots, the slots after the last line repeat its destination, disabled
    // with number 1.
    QTest::newRow("3 lines: the third repeats, disabled")
        << QByteArray("{A}/\r\n{B}/\r\n{C}/\r\n")
        << QStringList{"{A}/|photo|13|R", "{B}/|IMG_|100|R", "{C}/||1|R", "{C}/||1|D"};
    QTest::newRow("short file ending in an empty line")
        << QByteArray("{A}/\r\n\r\n") << QStringList{"{A}/|photo|13|R", empty};
    // A folder that does not exist disables its slot, with an empty fixed part and number 1.
    QTest::newRow("missing folder") << QByteArray("{M}/\r\n{A}/\r\n")
                                    << QStringList{"{M}/||1|D", "{A}/|photo|13|R", "{A}/||1|D"};
    // The comma splits the first line into two disabled slots, so B and C each move down one slot.
    QTest::newRow("comma shifts later slots")
        << QByteArray("{A}/x,y/\r\n{B}/\r\n{C}/\r\n")
        << QStringList{"{A}/x||1|D", "y/||1|D", "{B}/|IMG_|100|R", "{C}/||1|R", "{C}/||1|D"};
    QTest::newRow("empty line in the middle")
        << QByteArray("{A}/\r\n\r\n{B}/\r\n")
        << QStringList{"{A}/|photo|13|R", empty, "{B}/|IMG_|100|R", "{B}/||1|D"};
    QTest::newRow("lf line ends") << QByteArray("{A}/\n{B}/\n")
                                  << QStringList{"{A}/|photo|13|R", "{B}/|IMG_|100|R", "{B}/||1|D"};
    QTest::newRow("no trailing separator")
        << QByteArray("{A}\r\n") << QStringList{"{A}|photo|13|R", "{A}||1|D"};
    // A relative folder is disabled even though a exists relative to the fixture.
    QTest::newRow("relative folder is refused") << QByteArray("a/\r\n") << QStringList{"a/||1|D"};
    // The only file in e has too few characters before its dot, so the fixed part and number stay
    // empty, yet the slot stays usable.
    QTest::newRow("inference leaves start values")
        << QByteArray("{E}/\r\n") << QStringList{"{E}/|||R", "{E}/||1|D"};
    // The bytes that are not valid UTF-8 show up as U+FFFD in the destination.
    QTest::newRow("binary bytes") << QByteArray("\x01\x02\xff\xfe zz")
                                  << QStringList{QStringLiteral("\x01\x02\uFFFD\uFFFD zz||1|D")};
}

void TestLoad::failures()
{
    QFETCH(QByteArray, listFile);
    QFETCH(QStringList, expected);
    const QString prog = m_dir->filePath(QStringLiteral("prog"));
    if (!listFile.isNull())
        writeListFile(prog, expand(QString::fromUtf8(listFile)).toUtf8());

    Form1& form = m_window.make(prog);
    ScriptedHost& host = m_window.host();
    form.start();

    for (int i = 0; i < SlotCount; ++i) {
        // Past the listed entries, the last one repeats; an entry without exactly three separators
        // is a bare destination and gets ||1|D appended.
        const QString want = expand(expected.value(i, expected.last()));
        QCOMPARE(slotText(form, i),
                 want.count(QLatin1Char('|')) == 3 ? want : want + QStringLiteral("||1|D"));
    }
    // Every row, failures included, leaves ChangeFrag at 0, names the list file in the program
    // folder, points both browsers at it, and shows no message.
    QCOMPARE(form.ChangeFrag.toInt(), 0);
    QCOMPARE(form.IniFile.toText(), prog + QStringLiteral("/mavelor.ini"));
    QCOMPARE(form.Dir1->path(), prog);
    QCOMPARE(form.File1->path(), prog);
    QVERIFY(host.shown().isEmpty());
}

void TestLoad::reloadReplacesEditsAndKeepsFailedInference()
{
    const QString prog = m_dir->filePath(QStringLiteral("prog"));
    writeListFile(prog, expand(QStringLiteral("{A}/\r\n{E}/\r\n")).toUtf8());
    Form1& form = m_window.make(prog);
    form.start();

    form.CopyPath[0]->setText(QStringLiteral("typed"));
    form.File_Name[1]->setText(QStringLiteral("kept"));
    form.File_No[1]->setText(QStringLiteral("41"));
    // ChangeFrag is set as if edits were pending, so the reload must clear it.
    form.ChangeFrag = WorkValue::int16(1);
    QTest::mouseClick(form.LoadPath, Qt::LeftButton);

    QCOMPARE(slotText(form, 0), expand(QStringLiteral("{A}/|photo|13|R")));
    // ab.txt has too few characters before its dot: the slot keeps what it held.
    QCOMPARE(slotText(form, 1), expand(QStringLiteral("{E}/|kept|41|R")));
    QCOMPARE(form.ChangeFrag.toInt(), 0);
}

void TestLoad::browserEndsOnProgramFolder()
{
    const QString prog = m_dir->filePath(QStringLiteral("prog"));
    // z.txt gives the program folder a known second entry after the list file.
    m_dir->createFile(QStringLiteral("prog/z.txt"));
    writeListFile(prog, expand(QStringLiteral("{A}/\r\n")).toUtf8());
    Form1& form = m_window.make(prog);
    form.start();
    // The browsers are first moved to b, so that the reload has to bring them back.
    QVERIFY(form.setDirPath(m_dir->filePath(QStringLiteral("b"))));
    QCOMPARE(form.File1->nameAt(0), QStringLiteral("IMG_0099.JPG"));

    form.mReload->trigger();
    QCOMPARE(form.Dir1->path(), prog);
    QCOMPARE(form.File1->path(), prog);
    QCOMPARE(form.fileCount(), 2);
    QCOMPARE(form.File1->nameAt(0), QStringLiteral("mavelor.ini"));
    QCOMPARE(form.File1->nameAt(1), QStringLiteral("z.txt"));
}

QTEST_MAIN(TestLoad)
#include "tst_load.moc"

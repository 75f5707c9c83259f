/*
 * Qt tests for Form1's save, reload, clear and exit paths, with the window built by WindowFixture,
 * and message boxes answered from a queue by ScriptedHost, which records each box shown and each
 * program end. Before every test, init writes a list file into prog naming the destination slots;
 * open() then builds the form, whose slots show that file's lines. Each test edits slots, starts a
 * save or an exit the way the user does, queues the answers the boxes will get, and then checks
 * the box texts in order, the end count, the slots and the list file's bytes. One test drives real
 * boxes through BoxHand instead, with real Esc keys and window closes.
 */
#include "Form1.h"
#include "TestMounts.h"
#include "WindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {
// The text expected in the first box when the user leaves with slots changed.
const QString Changed = QStringLiteral("内容は変更されています。保存しますか？");
// The text expected before a save writes the list file; a Cancel there writes nothing.
const QString Overwrite = QStringLiteral("ファイルを上書きします。");

// The texts of every box the host has shown, in the order shown.
QStringList shownTexts(const ScriptedHost& host)
{
    QStringList texts;
    for (const ScriptedHost::Shown& box : host.shown())
        texts.push_back(box.text);
    return texts;
}

// The destination boxes' texts, all SlotCount of them in slot order.
QStringList copyPaths(const Form1& form)
{
    QStringList paths;
    for (int i = 0; i < SlotCount; ++i)
        paths.push_back(form.CopyPath[i]->text());
    return paths;
}
} // namespace

class TestSaveExit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shortcutsFromTextBox_data();
    void shortcutsFromTextBox();
    void exitTriggers_data();
    void exitTriggers();
    void yesThenCancel_data();
    void yesThenCancel();
    void failedSaveKeepsProgramRunning_data();
    void failedSaveKeepsProgramRunning();
    void takenFoldersComeBackAfterSaveAndLoad();
    void questionIgnoresEscape_data();
    void questionIgnoresEscape();
    void shortOrMissingFile_data();
    void shortOrMissingFile();
    void deletedFileStillAsks();
    void untouchedLinesKeepTheirBytes();
    void unstorableDestinationSavesTheOthers_data();
    void unstorableDestinationSavesTheOthers();

private:
    void open(const QString& programFolder);
    void press(const QString& trigger);

    // The fixture owns the folder, the host and the form; the three pointers only borrow them and
    // are valid between open() and cleanup().
    WindowFixture m_window;
    TestDir* m_dir = nullptr;
    ScriptedHost* m_host = nullptr;
    Form1* m_form = nullptr;
    // The slots as init wrote them, and the list file's exact bytes, used to check that a file was
    // left as it was.
    QStringList m_fileSlots;
    QByteArray m_listFile;
};

// Slot 0 names a folder that holds a file, slot 1 one that does not exist, and every other slot is
// empty.
void TestSaveExit::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    m_dir->createFile(QStringLiteral("a/photo0012.jpg"));
    const QString prog = m_dir->mkdir(QStringLiteral("prog"));
    m_fileSlots = QStringList(SlotCount, QString());
    m_fileSlots[0] = m_dir->filePath(QStringLiteral("a/"));
    m_fileSlots[1] = QStringLiteral("/no/such/folder/");
    m_listFile = listFileBytes(m_fileSlots);
    writeListFile(prog, m_listFile);
}

void TestSaveExit::open(const QString& programFolder)
{
    // The form takes programFolder as its program folder, so the list file must already be there;
    // the tests expect the slots to show its lines once this returns.
    m_form = &m_window.make(programFolder);
    m_host = &m_window.host();
    QVERIFY(m_window.show());
}

void TestSaveExit::cleanup()
{
    // The pointers are cleared before end() so that none is left pointing into a form the fixture
    // has taken down.
    m_form = nullptr;
    m_host = nullptr;
    m_window.end();
}

// Starts the exit check, or the save, the way the user does.
void TestSaveExit::press(const QString& trigger)
{
    if (trigger == QLatin1String("End button"))
        QTest::mouseClick(m_form->CmdEnd, Qt::LeftButton);
    else if (trigger == QLatin1String("End menu item"))
        m_form->mEnd->trigger();
    else if (trigger == QLatin1String("Enter in a fixed part box"))
        QTest::keyClick(m_form->File_Name[4], Qt::Key_Return);
    else if (trigger == QLatin1String("Enter in a destination box"))
        QTest::keyClick(m_form->CopyPath[2], Qt::Key_Enter, Qt::KeypadModifier);
    else if (trigger == QLatin1String("title-bar close"))
        m_form->close();
    else if (trigger == QLatin1String("Save button"))
        QTest::mouseClick(m_form->SavePath, Qt::LeftButton);
    else if (trigger == QLatin1String("Save menu item"))
        m_form->mSave->trigger();
    else
        QFAIL(qPrintable(trigger));
}

void TestSaveExit::shortcutsFromTextBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("after"); // what the slots hold afterwards: edited, file or empty
    QTest::addColumn<bool>("saved");

    // Ctrl+S asks the overwrite question: OK writes the edited slots, Cancel keeps the file as
    // init wrote it.
    QTest::newRow("Ctrl+S, OK") << int(Qt::Key_S) << "File_Name_0" << QList<int>{MsgBox::Ok} << "edited"
                                << true;
    QTest::newRow("Ctrl+S, Cancel") << int(Qt::Key_S) << "File_No_3" << QList<int>{MsgBox::Cancel} << "edited"
                                    << false;
    // Ctrl+L brings the file's slots back over the edit and Ctrl+D empties every slot; neither
    // shows a box.
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << "CopyPath_5" << QList<int>() << "file" << false;
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << "File_No_15" << QList<int>() << "empty" << false;
}

void TestSaveExit::shortcutsFromTextBox()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(QList<int>, answers);
    QFETCH(QString, after);
    QFETCH(bool, saved);
    open(m_dir->filePath(QStringLiteral("prog")));
    // Queued one by one, in the order the boxes will ask.
    for (int answer : answers)
        m_host->queueAnswers({answer});

    // Slot 2 is edited first so that a save, a reload and a clear each leave the slots
    // differently.
    m_form->CopyPath[2]->setText(QStringLiteral("/typed/"));
    const QStringList edited = copyPaths(*m_form);
    auto* box = m_form->findChild<QLineEdit*>(focus);
    QVERIFY(box);
    box->setFocus();
    box->setText(QStringLiteral("abc"));
    // Text and cursor are set so that a Ctrl key handled by the box itself would change "abc".
    box->setCursorPosition(1);
    QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);

    // A box is shown only in the rows that queue an answer, and then only the overwrite question.
    QCOMPARE(shownTexts(*m_host), answers.isEmpty() ? QStringList() : QStringList{Overwrite});
    if (after == QLatin1String("edited"))
        QCOMPARE(copyPaths(*m_form), edited);
    else if (after == QLatin1String("file"))
        QCOMPARE(copyPaths(*m_form), m_fileSlots);
    else
        QCOMPARE(copyPaths(*m_form), QStringList(SlotCount, QString()));
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), saved ? listFileBytes(edited) : m_listFile);
    // The key went to the menu item, not to the text box.
    if (focus != QLatin1String("CopyPath_5") && after != QLatin1String("empty"))
        QCOMPARE(box->text(), QStringLiteral("abc"));
    // None of the shortcuts ends the program.
    QCOMPARE(m_host->programEnds(), 0);
}

void TestSaveExit::exitTriggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("edit");
    const QStringList triggers{"End button", "End menu item", "Enter in a fixed part box",
                               "Enter in a destination box", "title-bar close"};
    for (const QString& trigger : triggers) {
        // Each trigger runs twice: untouched, which must end with no question, and with slot 2
        // edited and the question answered No.
        QTest::newRow(qPrintable(trigger + QStringLiteral(", nothing changed"))) << trigger << false;
        QTest::newRow(qPrintable(trigger + QStringLiteral(", slot edited, No"))) << trigger << true;
    }
}

void TestSaveExit::exitTriggers()
{
    QFETCH(QString, trigger);
    QFETCH(bool, edit);
    open(m_dir->filePath(QStringLiteral("prog")));
    if (edit) {
        m_form->CopyPath[2]->setText(QStringLiteral("/typed/"));
        m_host->queueAnswers({MsgBox::No});
    }
    press(trigger);

    QCOMPARE(shownTexts(*m_host), edit ? QStringList{Changed} : QStringList());
    QCOMPARE(m_host->programEnds(), 1);
    // A No ends the program without writing, so the file keeps init's bytes.
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), m_listFile);
}

void TestSaveExit::yesThenCancel_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("windowStays");
    QTest::newRow("End button") << "End button" << true;
    QTest::newRow("Enter in a fixed part box") << "Enter in a fixed part box" << true;
    // After Yes and Cancel the title-bar close leaves the window hidden, yet the program does not
    // end.
    QTest::newRow("title-bar close") << "title-bar close" << false;
}

void TestSaveExit::yesThenCancel()
{
    QFETCH(QString, trigger);
    QFETCH(bool, windowStays);
    open(m_dir->filePath(QStringLiteral("prog")));
    m_form->CopyPath[2]->setText(QStringLiteral("/typed/"));
    m_host->queueAnswers({MsgBox::Yes, MsgBox::Cancel});
    press(trigger);

    // Yes leads to the overwrite question, and the Cancel there writes nothing.
    QCOMPARE(shownTexts(*m_host), (QStringList{Changed, Overwrite}));
    QCOMPARE(m_host->programEnds(), 0);
    QCOMPARE(m_form->isVisible(), windowStays);
    // The cancelled save leaves the edit in its box.
    QCOMPARE(m_form->CopyPath[2]->text(), QStringLiteral("/typed/"));
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), m_listFile);

    if (windowStays) {
        // The flag stays: leaving again asks again.
        m_host->clearShown();
        m_host->queueAnswers({MsgBox::No});
        press(trigger);
        QCOMPARE(shownTexts(*m_host), QStringList{Changed});
        QCOMPARE(m_host->programEnds(), 1);
    }
}

void TestSaveExit::failedSaveKeepsProgramRunning_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QList<int>>("answers");
    // A save needs OK at the overwrite question and OK at the error; an exit needs Yes before
    // those two.
    const QList<int> save{MsgBox::Ok, MsgBox::Ok};
    const QList<int> exit{MsgBox::Yes, MsgBox::Ok, MsgBox::Ok};
    // No folder to write in, and a folder on a full disk: there the save gets as far as the writes.
    for (const QString& cause : {QStringLiteral("unwritable folder"), QStringLiteral("full disk")}) {
        QTest::newRow(qPrintable(cause + QStringLiteral(", Save button"))) << cause << "Save button" << save;
        QTest::newRow(qPrintable(cause + QStringLiteral(", Save menu item")))
            << cause << "Save menu item" << save;
        QTest::newRow(qPrintable(cause + QStringLiteral(", End button"))) << cause << "End button" << exit;
        QTest::newRow(qPrintable(cause + QStringLiteral(", title-bar close")))
            << cause << "title-bar close" << exit;
    }
}

void TestSaveExit::failedSaveKeepsProgramRunning()
{
    QFETCH(QString, cause);
    QFETCH(QString, trigger);
    QFETCH(QList<int>, answers);
    QString prog;
    std::unique_ptr<Tmpfs> disk;
    if (cause == QLatin1String("unwritable folder")) {
        // The program folder's parent is a file, so the list file can be neither read nor written.
        prog = m_dir->createFile(QStringLiteral("blocker"), "x") + QStringLiteral("/prog");
        open(prog);
        // With no readable list every slot starts empty.
        QCOMPARE(copyPaths(*m_form), QStringList(SlotCount, QString()));
        // A slot set up before the first save; leaving must not drop it.
        QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("a"))));
        // Taking the folder into slot 0 makes an unsaved change, which a failed save must not
        // lose.
        QTest::mouseClick(m_form->CmdGetPath[0], Qt::LeftButton);
    } else {
        prog = m_dir->mkdir(QStringLiteral("full"));
        disk = std::make_unique<Tmpfs>(prog, 64);
        if (!disk->ok())
            QSKIP(qPrintable(QStringLiteral("no tmpfs: ") + disk->error()));
        // The list is written before the disk is filled, so a former list is there for the failed
        // save to keep.
        writeListFile(prog, m_listFile);
        const QString filled = fillFileSystem(prog);
        // fillFileSystem returns an empty string when it filled the disk, else the reason it could
        // not.
        QVERIFY2(filled.isEmpty(), qPrintable(filled));
        open(prog);
        QCOMPARE(copyPaths(*m_form), m_fileSlots);
        m_form->CopyPath[0]->setText(m_dir->filePath(QStringLiteral("a/")));
        // Slot 0 is set to the path it already had; slot 2 holds the real change.
        m_form->CopyPath[2]->setText(QStringLiteral("/typed/"));
    }
    const QStringList slotsBefore = copyPaths(*m_form);
    const QString listFile = prog + QStringLiteral("/mavelor.ini");
    for (int answer : answers)
        m_host->queueAnswers({answer});
    press(trigger);

    const QList<ScriptedHost::Shown>& shown = m_host->shown();
    // One box per queued answer: the last two are the overwrite question and then the error.
    QCOMPARE(shown.size(), answers.size());
    QCOMPARE(shown[shown.size() - 2].text, Overwrite);
    QCOMPARE(shown.last().buttons, MsgBox::OkOnly);
    QCOMPARE(shown.last().title, QStringLiteral("Mavelor"));
    QVERIFY(shown.last().text.contains(QStringLiteral("ファイルを保存できませんでした")));
    // The error box has only an OK button and its text names the list file's full path.
    QVERIFY(shown.last().text.contains(listFile));
    QCOMPARE(m_host->programEnds(), 0);
    // The failed save stops the exit: the window stays open and the program does not end.
    QVERIFY(m_form->isVisible());
    QCOMPARE(copyPaths(*m_form), slotsBefore);
    if (disk) {
        // The former list, byte for byte, and nothing left beside it.
        QFile file(listFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_listFile);
        // Hidden files are listed too, so any leftover temporary file beside the list would fail
        // this check.
        QCOMPARE(QDir(prog).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("mavelor.ini")}));
    } else {
        // The file blocking the folder is left as it was.
        QCOMPARE(m_dir->read(QStringLiteral("blocker")), QByteArray("x"));
    }
}

void TestSaveExit::takenFoldersComeBackAfterSaveAndLoad()
{
    // Folder names with a comma and a leading blank, each holding one numbered file.
    m_dir->createFile(QStringLiteral("2023,summer/img0041.jpg"));
    m_dir->createFile(QStringLiteral(" lead/b0002.png"));
    open(m_dir->filePath(QStringLiteral("prog")));
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("2023,summer"))));
    QTest::mouseClick(m_form->CmdGetPath[3], Qt::LeftButton);
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral(" lead"))));
    // Each folder is taken into its slot, 3 and 4, through the folder box and the take button.
    QTest::mouseClick(m_form->CmdGetPath[4], Qt::LeftButton);
    const QStringList taken = copyPaths(*m_form);

    m_host->queueAnswers({MsgBox::Ok});
    QTest::mouseClick(m_form->SavePath, Qt::LeftButton);
    // OK answers the overwrite question; the reload then reads back what was just written.
    m_form->LoadPath->click();

    QCOMPARE(copyPaths(*m_form), taken);
    QCOMPARE(m_form->File_Name[3]->text(), QStringLiteral("img"));
    // The expected numbers are one past those in the files: 0041 gives 42 and 0002 gives 3.
    QCOMPARE(m_form->File_No[3]->text(), QStringLiteral("42"));
    QCOMPARE(m_form->File_No[4]->text(), QStringLiteral("3"));
    QVERIFY(m_form->StartRen[3]->isEnabled());
    // Both slots' rename buttons are expected enabled after the reload.
    QVERIFY(m_form->StartRen[4]->isEnabled());
    // Leaving finds nothing changed.
    m_host->clearShown();
    QTest::mouseClick(m_form->CmdEnd, Qt::LeftButton);
    // After the save and reload, leaving shows no box and ends at once.
    QVERIFY(m_host->shown().isEmpty());
    QCOMPARE(m_host->programEnds(), 1);
}

void TestSaveExit::questionIgnoresEscape_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QStringList>("clicks");      // per box: the button clicked after Esc and the close
    QTest::addColumn<QList<bool>>("escapeFirst"); // per box: try Esc and the close before the click
    QTest::addColumn<QList<bool>>("stayed");      // per box: still open after Esc and the close
    QTest::addColumn<int>("ends");
    QTest::addColumn<bool>("saved");

    const QString yes = QStringLiteral("はい(&Y)");
    // The labels of the question's two answer buttons; the hand clicks a button by its label.
    const QString no = QStringLiteral("いいえ(&N)");
    for (const QString& trigger : {QStringLiteral("End button"), QStringLiteral("title-bar close")}) {
        // Esc and the window close leave the question open; only the No click answers it, and
        // nothing is written.
        QTest::newRow(qPrintable(trigger + QStringLiteral(": Esc and close, then No")))
            << trigger << QStringList{no} << QList<bool>{true} << QList<bool>{true} << 1 << false;
        // Yes and then OK at the overwrite question write the edited slots and end the program.
        QTest::newRow(qPrintable(trigger + QStringLiteral(": Esc and close, then Yes, OK")))
            << trigger << QStringList{yes, QStringLiteral("OK")} << QList<bool>{true, false}
            << QList<bool>{true, false} << 1 << true;
        // The overwrite confirmation keeps Esc as its Cancel.
        QTest::newRow(qPrintable(trigger + QStringLiteral(": Yes, then Esc at the confirmation")))
            << trigger << QStringList{yes, QString()} << QList<bool>{true, true} << QList<bool>{true, false}
            << 0 << false;
    }
}

// The real boxes, with real Esc keys and window closes: only Yes or No answers the question.
void TestSaveExit::questionIgnoresEscape()
{
    QFETCH(QString, trigger);
    QFETCH(QStringList, clicks);
    QFETCH(QList<bool>, escapeFirst);
    QFETCH(QList<bool>, stayed);
    QFETCH(int, ends);
    QFETCH(bool, saved);
    Form1& form = m_window.makeWithRealBoxes(m_dir->filePath(QStringLiteral("prog")));
    RealBoxHost& host = m_window.realHost();
    QVERIFY(m_window.show());
    form.CopyPath[2]->setText(QStringLiteral("/typed/"));
    const QStringList edited = copyPaths(form);

    BoxHand& hand = m_window.boxHand();
    for (int i = 0; i < clicks.size(); ++i)
        hand.queue({{clicks[i], escapeFirst[i]}});
    if (trigger == QLatin1String("End button"))
        QTest::mouseClick(form.CmdEnd, Qt::LeftButton);
    else
        form.windowHandle()->close();

    QCOMPARE(hand.pendingSteps(), 0);
    // Every step was used and none failed.
    QCOMPARE(hand.failures(), 0);
    // One text per box clicked, the question first and the overwrite question second.
    QCOMPARE(hand.seenTexts(), (QStringList{Changed, Overwrite}.mid(0, clicks.size())));
    for (int i = 0; i < stayed.size(); ++i)
        QCOMPARE(hand.seen()[i].stayedAfterEscape, stayed[i]);
    QCOMPARE(host.programEnds(), ends);
    // The file holds the edited slots only when the row answered Yes and then OK.
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), saved ? listFileBytes(edited) : m_listFile);
    QCOMPARE(form.CopyPath[2]->text(), QStringLiteral("/typed/"));
}

void TestSaveExit::shortOrMissingFile_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("editSlot"); // -1: nothing edited
    QTest::addColumn<bool>("asked");

    // Three lines, the middle one empty, so the file has fewer lines than SlotCount.
    const QByteArray threeLines("@a/\r\n\r\n@b/\r\n");
    QTest::newRow("3 lines, untouched, End") << threeLines << "End button" << -1 << false;
    QTest::newRow("3 lines, untouched, title-bar close") << threeLines << "title-bar close" << -1 << false;
    // Slot 9 lies past the file's last line.
    QTest::newRow("3 lines, slot past the file edited") << threeLines << "End button" << 9 << true;
    // Slot 2 is the file's third and last line.
    QTest::newRow("3 lines, last line's slot edited") << threeLines << "End button" << 2 << true;
    QTest::newRow("3 lines, last one empty, untouched")
        << QByteArray("@a/\r\n@b/\r\n\r\n") << "End button" << -1 << false;
    QTest::newRow("3 lines, latin-1 last line, untouched")
        << QByteArray("@a/\r\n@b/\r\n@caf\xe9/\r\n") << "End button" << -1 << false;
    // The last line has no CRLF after it.
    QTest::newRow("3 lines without the last line end, untouched")
        << QByteArray("@a/\r\n@b/\r\n@a/") << "End button" << -1 << false;
    QTest::newRow("no file, untouched") << QByteArray() << "End button" << -1 << false;
    QTest::newRow("no file, slot filled") << QByteArray() << "End button" << 0 << true;
    QTest::newRow("no file, slot filled, title-bar close") << QByteArray() << "title-bar close" << 15 << true;
}

// A file with fewer fields than slots: the slots past its end are compared with what the load showed in
// them, so only an edit asks; and leaving without an edit leaves the file as it was.
void TestSaveExit::shortOrMissingFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, trigger);
    QFETCH(int, editSlot);
    QFETCH(bool, asked);
    const QString prog = m_dir->filePath(QStringLiteral("prog"));
    // Removes the list init wrote, so a row without a file really has none.
    QFile::remove(prog + QStringLiteral("/mavelor.ini"));
    // A file in b makes "@b/" name a folder that exists.
    m_dir->createFile(QStringLiteral("b/x0007.png"));
    // "@" stands for the test folder, so the lines name folders that exist.
    const QByteArray bytes = QByteArray(file).replace('@', (m_dir->path() + QLatin1Char('/')).toUtf8());
    // A null array means no file at all, which is not the same as an empty file.
    if (!file.isNull())
        writeListFile(prog, bytes);
    open(prog);
    if (editSlot >= 0)
        m_form->CopyPath[editSlot]->setText(QStringLiteral("/typed/"));
    if (asked)
        m_host->queueAnswers({MsgBox::No});
    press(trigger);

    QCOMPARE(shownTexts(*m_host), asked ? QStringList{Changed} : QStringList());
    QCOMPARE(m_host->programEnds(), 1);
    if (file.isNull())
        QVERIFY(!m_dir->exists(QStringLiteral("prog/mavelor.ini")));
    else
        QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), bytes);
}

// Slots loaded from a file that has gone since: leaving offers to write them again.
void TestSaveExit::deletedFileStillAsks()
{
    open(m_dir->filePath(QStringLiteral("prog")));
    // The file goes after the form has loaded it, so the slots still hold its lines.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("prog/mavelor.ini"))));
    m_host->queueAnswers({MsgBox::Yes, MsgBox::Ok});
    QTest::mouseClick(m_form->CmdEnd, Qt::LeftButton);
    QCOMPARE(shownTexts(*m_host), (QStringList{Changed, Overwrite}));
    QCOMPARE(m_host->programEnds(), 1);
    // Yes and OK write the slots back, the same bytes as init wrote.
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), m_listFile);
}

// A line in another character set shows as best it can, and a save of another slot writes it back as
// the bytes it was, so the folder it names is not lost from the file.
void TestSaveExit::untouchedLinesKeepTheirBytes()
{
    const QString prog = m_dir->filePath(QStringLiteral("prog"));
    // The path's own encoding followed by a raw 0xe9 byte, a name with no valid UTF-8 form.
    const QByteArray latin1Line = QFile::encodeName(m_dir->path()) + "/caf\xe9/";
    QByteArrayList lines(SlotCount, QByteArray());
    lines[0] = (m_dir->filePath(QStringLiteral("a")) + QLatin1Char('/')).toUtf8();
    lines[1] = latin1Line;
    lines[2] = "  /blanks/around/  ";
    // One line padded with blanks and one quoted line holding a comma, to be written back exactly
    // as they are.
    lines[3] = "\"/quoted,line/\"";
    writeListFile(prog, lines.join("\r\n") + "\r\n");
    open(prog);
    // The box shows the line decoded with fromLocal8Bit.
    QCOMPARE(m_form->CopyPath[1]->text(), QString::fromLocal8Bit(latin1Line));
    // The quotes are dropped from the shown text.
    QCOMPARE(m_form->CopyPath[3]->text(), QStringLiteral("/quoted,line/"));

    m_form->CopyPath[6]->setText(QStringLiteral("/new/"));
    m_host->queueAnswers({MsgBox::Ok});
    QTest::mouseClick(m_form->SavePath, Qt::LeftButton);

    lines[6] = "/new/";
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), lines.join("\r\n") + "\r\n");
    // The same again after a reload, and leaving asks nothing.
    m_form->LoadPath->click();
    QCOMPARE(m_form->CopyPath[6]->text(), QStringLiteral("/new/"));
    m_host->queueAnswers({MsgBox::Ok});
    QTest::mouseClick(m_form->SavePath, Qt::LeftButton);
    // A second save after a reload writes the very same bytes.
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), lines.join("\r\n") + "\r\n");
    m_host->clearShown();
    QTest::mouseClick(m_form->CmdEnd, Qt::LeftButton);
    QCOMPARE(shownTexts(*m_host), QStringList());
    QCOMPARE(m_host->programEnds(), 1);
}

void TestSaveExit::unstorableDestinationSavesTheOthers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("destination");

    const QString quoteAndComma = QStringLiteral("/a\"b,c/");
    QTest::newRow("Save button, line of a folder") << "Save button" << 0 << quoteAndComma;
    QTest::newRow("Save menu item, empty line") << "Save menu item" << 3 << quoteAndComma;
    // A line break in a destination cannot be stored in one line of the file.
    QTest::newRow("End button, line break") << "End button" << 0 << QStringLiteral("/a\n/b/");
    QTest::newRow("title-bar close") << "title-bar close" << 3 << quoteAndComma;
}

// A destination that no line brings back keeps its slot's line as the file had it; the others are
// saved, and the user is told which slot was left out. Leaving does not go on and lose it.
void TestSaveExit::unstorableDestinationSavesTheOthers()
{
    QFETCH(QString, trigger);
    QFETCH(int, slot);
    QFETCH(QString, destination);
    open(m_dir->filePath(QStringLiteral("prog")));
    m_form->CopyPath[slot]->setText(destination);
    m_form->CopyPath[4]->setText(QStringLiteral("/d,e/"));
    const QStringList slotsBefore = copyPaths(*m_form);
    // The End button and the title-bar close first ask the changed question, which Yes answers
    // before the save starts.
    const bool exit = !trigger.startsWith(QLatin1String("Save"));
    if (exit)
        m_host->queueAnswers({MsgBox::Yes});
    // OK at the overwrite question, then OK at the report of the slot left out.
    m_host->queueAnswers({MsgBox::Ok, MsgBox::Ok});
    press(trigger);

    QStringList expected = m_fileSlots;
    // Slot 4 has a comma, so it is written quoted; the slot that cannot be stored keeps the line
    // m_fileSlots gave it.
    expected[4] = QStringLiteral("\"/d,e/\"");
    QCOMPARE(m_dir->read(QStringLiteral("prog/mavelor.ini")), listFileBytes(expected));
    QStringList asked{Overwrite};
    if (exit)
        asked.prepend(Changed);
    QCOMPARE(shownTexts(*m_host).mid(0, asked.size()), asked);
    // The report comes as one more box after the questions.
    QCOMPARE(m_host->shown().size(), asked.size() + 1);
    QCOMPARE(m_host->shown().last().buttons, MsgBox::OkOnly);
    // The report names the slot by its one-based number, slot + 1.
    QVERIFY(m_host->shown().last().text.contains(QStringLiteral("上から %1 番目のスロット").arg(slot + 1)));
    // Even after Yes the program keeps running, so the slot left out stays in its box.
    QCOMPARE(m_host->programEnds(), 0);
    QVERIFY(m_form->isVisible());
    QCOMPARE(copyPaths(*m_form), slotsBefore);
}

QTEST_MAIN(TestSaveExit)
#include "tst_saveexit.moc"

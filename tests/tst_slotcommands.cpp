/*
 * Drives the main window's slot commands through real clicks and key presses. These are the mode
 * button, clear all, each slot's path button, the move box and the slot buttons' accessible names.
 * init builds a test folder with series files and a list file naming folders a and b for slots 1
 * and 2, then opens the window. cleanup checks that no command asked anything, ended the program,
 * rewrote the list file or set the changed flag. Tests compare slotState before and after to see
 * that nothing else moved.
 */
#include "Accessible.h"
#include "Form1.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Tooltips expected on the path buttons and the mode button in each mode.
const QString GetPathTip = QStringLiteral("パスを収得します");
const QString ClearTip = QStringLiteral("パスをクリアします");
const QString ToClearTip = QStringLiteral("GetPathボタンの機能をClearに変更します");
const QString ToGetPathTip = QStringLiteral("Clearボタンの機能をGetPathに変更します");

// Everything a slot shows, to see that a command left it alone.
QStringList slotState(const Form1& form)
{
    QStringList state;
    for (int i = 0; i < SlotCount; ++i) {
        // Five entries per slot in slot order: path, fixed part, number, action caption and
        // enabled state. pathButton relies on this fixed count to cut one slot out.
        state << form.CopyPath[i]->text() << form.File_Name[i]->text() << form.File_No[i]->text()
              << form.StartRen[i]->text() << QString::number(form.StartRen[i]->isEnabled());
    }
    return state;
}
} // namespace

class TestSlotCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modeButton_data();
    void modeButton();
    void clearAll_data();
    void clearAll();
    void pathButton_data();
    void pathButton();
    void pathButtonOnRoot();
    void moveOption_data();
    void moveOption();
    void buttonNamesFollowCaptions_data();
    void buttonNamesFollowCaptions();

private:
    void checkMode(bool clearMode);

    // Owns the test folder and the window; m_dir and m_form point into it and are valid only
    // between begin and end.
    WindowFixture m_window;
    TestDir* m_dir = nullptr;
    Form1* m_form = nullptr;
    // The list file's bytes as written, so cleanup can tell whether the program rewrote it.
    QByteArray m_listFile;
};

void TestSlotCommands::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    m_dir->createFile(QStringLiteral("a/photo0012.jpg"));
    m_dir->createFile(QStringLiteral("b/x0007.png"));
    m_dir->createFile(QStringLiteral("c/IMG_0099.JPG"));
    m_dir->createFile(QStringLiteral("plain/ab.txt"));
    m_dir->mkdir(QStringLiteral("empty"));
    const QString prog = m_dir->mkdir(QStringLiteral("prog"));
    // One line per slot, all empty except the first two.
    QStringList lines(SlotCount, QString());
    lines[0] = m_dir->filePath(QStringLiteral("a/"));
    lines[1] = m_dir->filePath(QStringLiteral("b/"));
    m_listFile = listFileBytes(lines);
    writeListFile(prog, m_listFile);

    m_form = &m_window.make(prog);
    QVERIFY(m_window.show());
    // From photo0012.jpg in folder a, slot 1 starts at 13.
    QCOMPARE(m_form->File_No[0]->text(), QStringLiteral("13"));
    QVERIFY(m_form->StartRen[1]->isEnabled());
    // Slot 3 has no path in the list file, so its action button starts disabled.
    QVERIFY(!m_form->StartRen[2]->isEnabled());
}

void TestSlotCommands::cleanup()
{
    // None of these commands asks anything, ends the program or writes the list file.
    if (m_form) {
        // Values are read before end() tears the window down and compared only afterwards, so
        // end() still runs when a comparison fails and returns early.
        const bool asked = !m_window.host().shown().isEmpty();
        const int ends = m_window.host().programEnds();
        const QByteArray listFile = m_dir->read(QStringLiteral("prog/mavelor.ini"));
        const bool changed = m_form->ChangeFrag != 0;
        // Cleared before end, since the window it points to goes away with it.
        m_form = nullptr;
        m_window.end();
        QVERIFY(!asked);
        QCOMPARE(ends, 0);
        QCOMPARE(listFile, m_listFile);
        QVERIFY(!changed);
        return;
    }
    // When init failed before the window was made, only end is called.
    m_window.end();
}

void TestSlotCommands::checkMode(bool clearMode)
{
    // ClrFrag 1 marks Clear mode; the mode button keeps one caption, and only its tooltip names
    // the other mode.
    QCOMPARE(m_form->ClrFrag == 1, clearMode);
    QCOMPARE(m_form->CmdChange->text(), QStringLiteral("↑Action Change"));
    QCOMPARE(m_form->CmdChange->toolTip(), clearMode ? ToGetPathTip : ToClearTip);
    for (int i = 0; i < SlotCount; ++i) {
        QCOMPARE(m_form->CmdGetPath[i]->text(),
                 clearMode ? QStringLiteral("Clear") : QStringLiteral("GetPath"));
        QCOMPARE(m_form->CmdGetPath[i]->toolTip(), clearMode ? ClearTip : GetPathTip);
    }
}

void TestSlotCommands::modeButton_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("clearMode");
    // Each click flips the mode, so odd counts end in Clear mode.
    QTest::newRow("at start") << 0 << false;
    QTest::newRow("one click") << 1 << true;
    QTest::newRow("two clicks") << 2 << false;
    QTest::newRow("three clicks") << 3 << true;
}

void TestSlotCommands::modeButton()
{
    QFETCH(int, clicks);
    QFETCH(bool, clearMode);
    const QStringList before = slotState(*m_form);
    for (int n = 0; n < clicks; ++n)
        QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
    checkMode(clearMode);
    // Switching mode leaves every slot as it was.
    QCOMPARE(slotState(*m_form), before);
}

void TestSlotCommands::clearAll_data()
{
    QTest::addColumn<bool>("fromClearMode");
    QTest::newRow("from GetPath mode") << false;
    QTest::newRow("from Clear mode") << true;
}

void TestSlotCommands::clearAll()
{
    QFETCH(bool, fromClearMode);
    if (fromClearMode)
        QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
    // Text typed into slot 8 must be cleared too, and clearing returns the mode to GetPath.
    m_form->File_Name[7]->setText(QStringLiteral("typed"));
    m_form->File_No[7]->setText(QStringLiteral("5"));
    m_form->mClear->trigger();

    checkMode(false);
    for (int i = 0; i < SlotCount; ++i) {
        QVERIFY(m_form->CopyPath[i]->text().isEmpty());
        QVERIFY(m_form->File_Name[i]->text().isEmpty());
        QVERIFY(m_form->File_No[i]->text().isEmpty());
        QCOMPARE(m_form->StartRen[i]->text(), QStringLiteral("Disabled"));
        QVERIFY(!m_form->StartRen[i]->isEnabled());
    }
}

void TestSlotCommands::pathButton_data()
{
    QTest::addColumn<bool>("clearMode");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("folder"); // the folder list's folder, relative to the test folder
    QTest::addColumn<QString>("copyPath");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileNo");
    QTest::addColumn<bool>("usable");

    // Rows: mode, slot index, folder shown in the browser, then the slot's expected path, fixed
    // part, number and whether its action button is enabled.
    QTest::newRow("GetPath, disabled slot") << false << 4 << "c"
                                            << "c/"
                                            << "IMG_"
                                            << "100" << true;
    // IMG_0099.JPG in folder c gives IMG_ and 100, replacing what slot 1 took from folder a.
    QTest::newRow("GetPath, usable slot") << false << 0 << "c"
                                          << "c/"
                                          << "IMG_"
                                          << "100" << true;
    // Slot 2 already holds b; taking it again gives the same x and 8.
    QTest::newRow("GetPath, same folder again") << false << 1 << "b"
                                                << "b/"
                                                << "x"
                                                << "8" << true;
    // An empty folder clears the fixed part and sets number 1.
    QTest::newRow("GetPath, empty folder") << false << 0 << "empty"
                                           << "empty/"
                                           << ""
                                           << "1" << true;
    // A last name too short for a series leaves the texts as they were; the slot is usable anyway.
    QTest::newRow("GetPath, no series") << false << 0 << "plain"
                                        << "plain/"
                                        << "photo"
                                        << "13" << true;
    // Slot 10 was empty, so its texts stay empty, yet it gets a path and becomes usable.
    QTest::newRow("GetPath, no series, empty slot") << false << 9 << "plain"
                                                    << "plain/"
                                                    << ""
                                                    << "" << true;
    // In Clear mode the button empties the slot whatever folder is shown and disables its action
    // button.
    QTest::newRow("Clear, usable slot") << true << 0 << "c"
                                        << ""
                                        << ""
                                        << "" << false;
    QTest::newRow("Clear, empty slot") << true << 9 << "c"
                                       << ""
                                       << ""
                                       << "" << false;
}

void TestSlotCommands::pathButton()
{
    QFETCH(bool, clearMode);
    QFETCH(int, slot);
    QFETCH(QString, folder);
    QFETCH(QString, copyPath);
    QFETCH(QString, fileName);
    QFETCH(QString, fileNo);
    QFETCH(bool, usable);

    if (clearMode)
        QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
    // Points the browser at the row's folder before the click.
    QVERIFY(m_form->setDirPath(m_dir->filePath(folder)));
    QStringList others = slotState(*m_form);
    QTest::mouseClick(m_form->CmdGetPath[slot], Qt::LeftButton);

    // An empty expected path is compared with an empty string, not with the test folder's own
    // path.
    QCOMPARE(m_form->CopyPath[slot]->text(), copyPath.isEmpty() ? QString() : m_dir->filePath(copyPath));
    QCOMPARE(m_form->File_Name[slot]->text(), fileName);
    QCOMPARE(m_form->File_No[slot]->text(), fileNo);
    QCOMPARE(m_form->StartRen[slot]->isEnabled(), usable);
    QCOMPARE(m_form->StartRen[slot]->text(), usable ? QStringLiteral("Rename") : QStringLiteral("Disabled"));
    // Only that slot changed, and the mode stays.
    QStringList after = slotState(*m_form);
    // Each slot has the same number of entries, so removing one block from both lists leaves the
    // other slots to compare.
    const int perSlot = static_cast<int>(others.size()) / SlotCount;
    others.remove(slot * perSlot, perSlot);
    after.remove(slot * perSlot, perSlot);
    QCOMPARE(after, others);
    checkMode(clearMode);
}

void TestSlotCommands::pathButtonOnRoot()
{
    // The root already ends with the separator; one more is appended all the same.
    QVERIFY(m_form->setDirPath(QStringLiteral("/")));
    QTest::mouseClick(m_form->CmdGetPath[3], Qt::LeftButton);
    QCOMPARE(m_form->CopyPath[3]->text(), QStringLiteral("//"));
    // A root path still makes the slot usable.
    QVERIFY(m_form->StartRen[3]->isEnabled());
    QCOMPARE(m_form->StartRen[3]->text(), QStringLiteral("Rename"));
}

void TestSlotCommands::moveOption_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("tooltip");
    // An odd number of changes leaves the box checked and every action button's tooltip set for a
    // move; an even number sets it for a copy.
    QTest::newRow("click: checked") << "click" << 1 << "移動を開始します";
    QTest::newRow("click: checked, unchecked") << "click" << 2 << "コピーを開始します";
    QTest::newRow("Space: checked") << "space" << 1 << "移動を開始します";
    QTest::newRow("Space: checked, unchecked") << "space" << 2 << "コピーを開始します";
    QTest::newRow("Alt+D: checked") << "alt" << 1 << "移動を開始します";
    QTest::newRow("Alt+D: checked, unchecked, checked") << "alt" << 3 << "移動を開始します";
}

void TestSlotCommands::moveOption()
{
    QFETCH(QString, via);
    QFETCH(int, changes);
    QFETCH(QString, tooltip);
    const QStringList before = slotState(*m_form);
    for (int n = 0; n < changes; ++n) {
        if (via == QLatin1String("click")) {
            m_form->DelCheck->click();
        } else if (via == QLatin1String("space")) {
            m_form->DelCheck->setFocus();
            QTest::keyClick(m_form->DelCheck, Qt::Key_Space);
        } else {
            // The access key clicks the box the way a mouse click looks, after a short press.
            QTest::keyClick(m_form->File_Name[0], Qt::Key_D, Qt::AltModifier);
            // Waits until this press has taken effect, checked on the first, unchecked on the
            // second, before the next press.
            QTRY_COMPARE(m_form->DelCheck->isChecked(), n % 2 == 0);
        }
    }
    QCOMPARE(m_form->DelCheck->isChecked(), changes % 2 == 1);
    for (int i = 0; i < SlotCount; ++i)
        QCOMPARE(m_form->StartRen[i]->toolTip(), tooltip);
    // Disabled slots carry it too, and nothing else changed.
    QVERIFY(!m_form->StartRen[15]->isEnabled());
    QCOMPARE(slotState(*m_form), before);
}

void TestSlotCommands::buttonNamesFollowCaptions_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("startRen0"); // slot 1's action button afterwards
    // A path click in Clear mode and Ctrl+D both leave slot 1 disabled; Load after Ctrl+D makes it
    // usable again.
    QTest::newRow("path button in Clear mode") << "clear"
                                               << "Disabled";
    QTest::newRow("Ctrl+D") << "ctrl+d"
                            << "Disabled";
    QTest::newRow("path button in GetPath mode") << "getpath"
                                                 << "Rename";
    QTest::newRow("Load after Ctrl+D") << "load"
                                       << "Rename";
}

void TestSlotCommands::buttonNamesFollowCaptions()
{
    QFETCH(QString, command);
    QFETCH(QString, startRen0);
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("c"))));
    if (command == QLatin1String("clear")) {
        QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
        QTest::mouseClick(m_form->CmdGetPath[0], Qt::LeftButton);
    } else if (command == QLatin1String("ctrl+d")) {
        // Ctrl+D goes to slot 4's name field, and its effect is checked on slot 1.
        QTest::keyClick(m_form->File_Name[3], Qt::Key_D, Qt::ControlModifier);
    } else if (command == QLatin1String("getpath")) {
        // Slot 1 is usable already: the disabled slot 5 shows the change.
        QTest::mouseClick(m_form->CmdGetPath[4], Qt::LeftButton);
        QCOMPARE(m_form->StartRen[4]->text(), QStringLiteral("Rename"));
    } else {
        QTest::keyClick(m_form->File_Name[3], Qt::Key_D, Qt::ControlModifier);
        QTest::mouseClick(m_form->LoadPath, Qt::LeftButton);
    }
    QCOMPARE(m_form->StartRen[0]->text(), startRen0);

    // A screen reader hears every slot button's caption, and the slot's number after it.
    for (int i = 0; i < SlotCount; ++i) {
        for (QPushButton* button : {m_form->CmdGetPath[i], m_form->StartRen[i]}) {
            // The name is the button's current caption, a space and the 1-based slot number, for
            // example Rename 1 for StartRen[0], checked after each way the caption changes.
            QCOMPARE(accessibleName(button), QStringLiteral("%1 %2").arg(button->text()).arg(i + 1));
        }
    }
}

QTEST_MAIN(TestSlotCommands)
#include "tst_slotcommands.moc"

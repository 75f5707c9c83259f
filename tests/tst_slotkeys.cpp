// The slot keys through the real main window: Ctrl+digit presses a slot's action button from anywhere
// in the window, by the key's place on the keyboard, and leaves typing alone.
#include "Form1.h"
#include "WindowFixture.h"
#include "ui/DirList.h"
#include "ui/DriveList.h"
#include "ui/FileList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// xkb key codes of the digit row: 1 is 10, 0 is 19.
constexpr quint32 rowCode(int digit)
{
    // Digits 1 to 9 map to 10 to 18, e.g. 5 gives 14.
    return digit == 0 ? 19 : 9 + digit;
}

// A key as the platform delivers it, with its key code: first offered to the shortcuts, then pressed.
void pressWithCode(QWidget* target, int key, Qt::KeyboardModifiers modifiers, quint32 code,
                   const QString& text)
{
    // The ShortcutOverride is ignored before sending, so a widget that accepts it claims the key
    // for itself. Press and release follow with the same code and text.
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, code, 0, 0, text);
    override.ignore();
    QApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, code, 0, 0, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, code, 0, 0, text);
    QApplication::sendEvent(target, &release);
}

// A code of 0 goes through QTest::keyClick, which passes neither code nor text.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, quint32 code, const QString& text)
{
    if (code == 0)
        QTest::keyClick(target, Qt::Key(key), modifiers); // through Qt's own shortcut handling
    else
        pressWithCode(target, key, modifiers, code, text);
}
} // namespace

// Drives the slot keys through the real window; each test function gets its own window from init
// and prepare.
class TestSlotKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keyRunsItsSlot_data();
    void keyRunsItsSlot();
    void unusableSlotIgnoresItsKey();
    void heldKeyRunsOnce();
    void typingStaysTyping_data();
    void typingStaysTyping();

private:
    // Every slot usable, slot i aimed at d<i>/, with src/a.txt selected; the window shown.
    void prepare();
    // The slots whose folder received a file.
    QList<int> slotsThatRan();
    // Maps a focus name to a widget; any unknown name gives LoadPath.
    QWidget* part(const QString& name);

    WindowFixture m_window;
    Form1* m_form = nullptr;
};

void TestSlotKeys::init()
{
    m_window.begin();
}

void TestSlotKeys::cleanup()
{
    m_form = nullptr;
    m_window.end();
}

void TestSlotKeys::prepare()
{
    TestDir& dir = m_window.dir();
    const QString src = dir.mkdir(QStringLiteral("src"));
    dir.createFile(QStringLiteral("src/a.txt"), "a");
    m_form = &m_window.make(dir.mkdir(QStringLiteral("program")));
    QVERIFY(m_window.show());
    // Each slot gets its own folder d<i>, fixed part "s" and number 1, so slotsThatRan can tell
    // which slot copied.
    for (int i = 0; i < SlotCount; ++i) {
        m_form->CopyPath[i]->setText(dir.mkdir(QStringLiteral("d%1").arg(i)) + QLatin1Char('/'));
        m_form->File_Name[i]->setText(QStringLiteral("s"));
        m_form->File_No[i]->setText(QStringLiteral("1"));
        m_form->StartRen[i]->setEnabled(true);
    }
    // One selected file is what a slot key runs on.
    QVERIFY(m_form->setDirPath(src));
    selectNames(*m_form, {"a.txt"});
    QCOMPARE(m_form->File1->selectedRows().size(), 1);
}

// Slot indexes, in ascending order, whose folder d<i> holds at least one file.
QList<int> TestSlotKeys::slotsThatRan()
{
    QList<int> ran;
    for (int i = 0; i < SlotCount; ++i) {
        if (!m_window.dir().files(QStringLiteral("d%1").arg(i)).isEmpty())
            ran << i;
    }
    return ran;
}

QWidget* TestSlotKeys::part(const QString& name)
{
    // Focus is spread over boxes of different rows (0, 9, 15), the three lists and a button. The
    // slot a key runs must not depend on the row holding the focus.
    if (name == QLatin1String("File_Name"))
        return m_form->File_Name[0];
    if (name == QLatin1String("File_No"))
        return m_form->File_No[9];
    if (name == QLatin1String("CopyPath"))
        return m_form->CopyPath[15];
    if (name == QLatin1String("File1"))
        return m_form->File1;
    if (name == QLatin1String("Dir1"))
        return m_form->Dir1;
    if (name == QLatin1String("Drive1"))
        return m_form->Drive1;
    if (name == QLatin1String("StartRen"))
        return m_form->StartRen[2];
    return m_form->LoadPath;
}

void TestSlotKeys::keyRunsItsSlot_data()
{
    QTest::addColumn<int>("key");
    // The key code, or 0 when the platform gives none.
    QTest::addColumn<quint32>("code"); // 0: the platform gives none
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    // The slot index expected to run, zero-based.
    QTest::addColumn<int>("slot");

    // Eight focus places, taken in turn by n modulo 8.
    const char* focus[] = {"File_Name", "File_No", "CopyPath", "File1",
                           "Dir1",      "Drive1",  "StartRen", "LoadPath"};
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The digit row of a US layout: Ctrl+1 ... Ctrl+0, then Ctrl+Shift+1 ... 6 as the shifted symbols.
    for (int n = 1; n <= 10; ++n) {
        // n runs 1 to 10, so n = 10 gives digit 0, key code 19 and slot 9. n = 1 gives slot 0 with
        // focus in File_No.
        const int digit = n % 10;
        QTest::addRow("Ctrl+%d, focus in %s", digit, focus[n % 8])
            << int(Qt::Key_0 + digit) << rowCode(digit) << ctrl << QString() << focus[n % 8] << n - 1;
    }
    const int usShifted[] = {Qt::Key_Exclam, Qt::Key_At,      Qt::Key_NumberSign,
                             Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_AsciiCircum};
    for (int n = 1; n <= 6; ++n) {
        // Ctrl+Shift on digit n runs slot 9 + n: Shift+1 reaches slot 10, Shift+6 slot 15.
        QTest::addRow("Ctrl+Shift+%d on US, focus in %s", n, focus[(n + 3) % 8])
            << usShifted[n - 1] << rowCode(n) << ctrlShift << QString() << focus[(n + 3) % 8] << 9 + n;
    }
    // Another layout: French Ctrl+1 brings "&", Ctrl+Shift+1 the digit; the key code tells.
    QTest::newRow("Ctrl+& on AZERTY is Ctrl+1") << int(Qt::Key_Ampersand) << rowCode(1) << ctrl << "&"
                                                << "File_Name" << 0;
    QTest::newRow("Ctrl+Shift+1 on AZERTY") << int(Qt::Key_1) << rowCode(1) << ctrlShift << "1"
                                            << "File_Name" << 10;
    QTest::newRow("Ctrl+Shift+\" on JP is Ctrl+Shift+2")
        << int(Qt::Key_QuoteDbl) << rowCode(2) << ctrlShift << "\""
        << "File_No" << 11;
    // The number pad while it types digits.
    QTest::newRow("Ctrl+pad 3") << int(Qt::Key_3) << 89u << int(ctrl | Qt::KeypadModifier) << "3"
                                << "File_Name" << 2;
    QTest::newRow("Ctrl+pad 0") << int(Qt::Key_0) << 90u << int(ctrl | Qt::KeypadModifier) << "0"
                                << "File1" << 9;
    QTest::newRow("Ctrl+Shift+pad 6") << int(Qt::Key_6) << 85u << int(ctrlShift | Qt::KeypadModifier) << "6"
                                      << "File_Name" << 15;
    // With NumLock on, Shift turns the pad's digits into End, arrows and the like: still the digits.
    QTest::newRow("Ctrl+Shift+pad 1 as End")
        << int(Qt::Key_End) << 87u << int(ctrlShift | Qt::KeypadModifier) << ""
        << "File_No" << 10;
    QTest::newRow("Ctrl+Shift+pad 5 as Clear")
        << int(Qt::Key_Clear) << 84u << int(ctrlShift | Qt::KeypadModifier) << ""
        << "File_Name" << 14;
    // Without key codes: the digits and the shifted symbols of the US and the JP layouts.
    QTest::newRow("no code: Ctrl+7") << int(Qt::Key_7) << 0u << ctrl << QString() << "File_Name" << 6;
    QTest::newRow("no code: Ctrl+pad 8")
        << int(Qt::Key_8) << 0u << int(ctrl | Qt::KeypadModifier) << QString() << "File_No" << 7;
    QTest::newRow("no code: Ctrl+! (US)")
        << int(Qt::Key_Exclam) << 0u << ctrl << QString() << "File_Name" << 10;
    QTest::newRow("no code: Ctrl+Shift+! (JP)")
        << int(Qt::Key_Exclam) << 0u << ctrlShift << QString() << "CopyPath" << 10;
    QTest::newRow("no code: Ctrl+Shift+& (JP 6)")
        << int(Qt::Key_Ampersand) << 0u << ctrlShift << QString() << "File1" << 15;
    QTest::newRow("no code: Ctrl+Shift+^ (US 6)")
        << int(Qt::Key_AsciiCircum) << 0u << ctrlShift << QString() << "File_Name" << 15;
    QTest::newRow("no code: Ctrl+Shift+1")
        << int(Qt::Key_1) << 0u << ctrlShift << QString() << "File_No" << 10;
    QTest::newRow("no code: Ctrl+Shift+pad 3 as PageDown")
        << int(Qt::Key_PageDown) << 0u << int(ctrlShift | Qt::KeypadModifier) << QString() << "File1" << 12;
    QTest::newRow("no code: Ctrl+Shift+pad 6 as Right")
        << int(Qt::Key_Right) << 0u << int(ctrlShift | Qt::KeypadModifier) << QString() << "File_No" << 15;
}

void TestSlotKeys::keyRunsItsSlot()
{
    QFETCH(int, key);
    QFETCH(quint32, code);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(int, slot);
    prepare();
    QWidget* target = part(focus);
    target->setFocus(Qt::OtherFocusReason);
    // QTRY_COMPARE waits for the focus to arrive before the key is sent.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    auto* box = qobject_cast<QLineEdit*>(target);
    // Kept only when the focus is a line edit, to show the key typed nothing into it.
    const QString boxBefore = box ? box->text() : QString();

    press(target, key, Qt::KeyboardModifiers(modifiers), code, text);
    QVERIFY(commandEnded(*m_form));

    // Exactly one slot ran, copied one file as s0001.txt and moved its number from 1 to 2.
    QCOMPARE(slotsThatRan(), QList<int>{slot});
    QCOMPARE(m_window.dir().files(QStringLiteral("d%1").arg(slot)), QStringList{"s0001.txt"});
    QCOMPARE(m_form->File_No[slot]->text(), QStringLiteral("2"));
    QCOMPARE(m_form->Label1->text(), QStringLiteral("変換終了"));
    // Nothing typed into the box that had the focus.
    if (box)
        QCOMPARE(box->text(), boxBefore);
}

void TestSlotKeys::unusableSlotIgnoresItsKey()
{
    prepare();
    // Slot 5 disabled, slot 6 without a destination: their buttons do nothing, nor do their keys.
    m_form->StartRen[4]->setEnabled(false);
    m_form->CopyPath[5]->clear();
    m_form->File_Name[0]->setFocus(Qt::OtherFocusReason);
    // Ctrl+5 with a key code and Ctrl+6 without one, so both routes are checked on unusable slots.
    pressWithCode(m_form->File_Name[0], Qt::Key_5, Qt::ControlModifier, rowCode(5), QString());
    QTest::keyClick(m_form->File_Name[0], Qt::Key_6, Qt::ControlModifier);
    QCOMPARE(slotsThatRan(), QList<int>{});
    // Neither the number of the disabled slot nor the focused box nor the label changed.
    QCOMPARE(m_form->File_No[4]->text(), QStringLiteral("1"));
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Mavelorβ"));
    QCOMPARE(m_form->File_Name[0]->text(), QStringLiteral("s"));
    // The selection stands: the next key runs its slot on it.
    pressWithCode(m_form->File_Name[0], Qt::Key_4, Qt::ControlModifier, rowCode(4), QString());
    QVERIFY(commandEnded(*m_form));
    QCOMPARE(slotsThatRan(), QList<int>{3});
}

void TestSlotKeys::heldKeyRunsOnce()
{
    prepare();
    QLineEdit* box = m_form->File_No[5];
    box->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(box->hasFocus());
    // Ctrl+3 held down: one press, then the keyboard's repeats until it is let go.
    for (int n = 0; n < 4; ++n) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier, rowCode(3), 0, 0, QString(),
                        /*autorep=*/n > 0);
        QApplication::sendEvent(box, &press);
        // The file stays selected, so that a repeat would have something to run on.
        selectNames(*m_form, {"a.txt"});
        QCOMPARE(m_form->File1->selectedRows().size(), 1);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_3, Qt::ControlModifier, rowCode(3), 0, 0, QString());
    QApplication::sendEvent(box, &release);
    QVERIFY(commandEnded(*m_form));

    // Only slot index 2 ran, copying one file once.
    QCOMPARE(slotsThatRan(), QList<int>{2});
    QCOMPARE(m_window.dir().files(QStringLiteral("d2")), QStringList{"s0001.txt"});
    QCOMPARE(m_form->File_No[2]->text(), QStringLiteral("2"));
}

void TestSlotKeys::typingStaysTyping_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // The fields hold "1" before the key, so a typed 7 gives "17". An empty value means the text
    // is not compared.
    QTest::addColumn<QString>("typed"); // what the box then holds after "1"; empty: not looked at

    QTest::newRow("digit") << int(Qt::Key_7) << rowCode(7) << 0 << "7"
                           << "17";
    QTest::newRow("digit, no code") << int(Qt::Key_0) << 0u << 0 << "0"
                                    << "10";
    QTest::newRow("pad digit") << int(Qt::Key_3) << 89u << int(Qt::KeypadModifier) << "3"
                               << "13";
    QTest::newRow("Shift+1 on US") << int(Qt::Key_Exclam) << rowCode(1) << int(Qt::ShiftModifier) << "!"
                                   << "1!";
    QTest::newRow("& on AZERTY") << int(Qt::Key_Ampersand) << rowCode(1) << 0 << "&"
                                 << "1&";
    QTest::newRow("Alt+1") << int(Qt::Key_1) << rowCode(1) << int(Qt::AltModifier) << "1"
                           << "";
    QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << rowCode(1) << int(Qt::ControlModifier | Qt::AltModifier)
                                << "1"
                                << "";
    // Shifted slot keys stop at 6, so Ctrl+Shift+7 runs nothing and types nothing: the box stays
    // "1".
    QTest::newRow("Ctrl+Shift+7") << int(Qt::Key_Ampersand) << rowCode(7)
                                  << int(Qt::ControlModifier | Qt::ShiftModifier) << "&"
                                  << "1";
    // Ctrl on the pad's End runs no slot when it is not a digit with Shift held.
    QTest::newRow("Ctrl+pad End (NumLock off)")
        << int(Qt::Key_End) << 87u << int(Qt::ControlModifier | Qt::KeypadModifier) << ""
        << "1";
}

void TestSlotKeys::typingStaysTyping()
{
    QFETCH(int, key);
    QFETCH(quint32, code);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    prepare();
    QLineEdit* box = m_form->File_No[0];
    box->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(box->hasFocus());
    // Set after the focus arrives, so typed text is appended to "1".
    box->setText(QStringLiteral("1"));

    press(box, key, Qt::KeyboardModifiers(modifiers), code, text);

    // No slot ran and the label is unchanged, whatever the box ended up holding.
    QCOMPARE(slotsThatRan(), QList<int>{});
    if (!typed.isEmpty())
        QCOMPARE(box->text(), typed);
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Mavelorβ"));
}

QTEST_MAIN(TestSlotKeys)
#include "tst_slotkeys.moc"
